#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Does nothing when everything is there.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libgtest-dev libbenchmark-dev
  libsdl2-dev nlohmann-json3-dev libpng-dev
  imagemagick dpkg-dev
)
# The end-to-end test of the viewer drives a real window under a virtual X server;
# the installed tree and the package are checked with Debian's validators.
if [ "${1:-}" = "--test" ]; then
  packages+=(xvfb xdotool openbox wmctrl x11-utils clang libclang-rt-14-dev)
  packages+=(lintian desktop-file-utils appstream)
fi
# Instruction counts for the performance report.
if [ "${1:-}" = "--bench" ]; then
  packages+=(valgrind)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
