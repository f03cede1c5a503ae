#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Does nothing when everything is there.
set -euo pipefail

# The viewer, the tools and the default level.
packages=(
  cmake g++ make pkg-config
  libsdl2-dev nlohmann-json3-dev libpng-dev
  imagemagick dpkg-dev help2man
)
# The tests: GoogleTest (and the benchmarks, built to be sure they still
# compile); a real window under a virtual X server for the viewer's end-to-end
# test; clang with its runtime (libFuzzer) for the fuzz targets; Debian's
# validators for the installed tree and the package.
if [ "${1:-}" = "--test" ]; then
  packages+=(libgtest-dev libbenchmark-dev xvfb xdotool openbox wmctrl x11-utils clang libclang-rt-dev)
  packages+=(lintian desktop-file-utils appstream man-db)
fi
# The web page: emscripten builds it, the browser test drives Debian's chromium.
if [ "${1:-}" = "--web" ] || [ "${1:-}" = "--test" ]; then
  packages+=(emscripten chromium googletest)
  # node and npm for the tests, unless a node of another origin is installed.
  command -v node >/dev/null 2>&1 || packages+=(nodejs)
  command -v npm >/dev/null 2>&1 || packages+=(npm)
fi
# The benchmarks, instruction counts for the performance report, and the
# classic renderer it compares with (chocolate-doom over freedoom's demos, in a
# virtual X server).
if [ "${1:-}" = "--bench" ]; then
  packages+=(libbenchmark-dev valgrind chocolate-doom freedoom xvfb)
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
