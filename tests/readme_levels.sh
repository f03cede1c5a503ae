#!/usr/bin/env bash
# Every level source in README.md (its ```json blocks) builds, passes check,
# and renders from its start: the README's examples cannot go stale.
#
#   readme_levels.sh <bin dir> <source dir>
set -u
BIN=${1:?usage: readme_levels.sh <bin dir> <source dir>}
SRC=${2:?usage: readme_levels.sh <bin dir> <source dir>}
T=$(mktemp -d /tmp/quorl-readme-XXXXXX)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

awk -v dir="$T" '
    /^```json$/ { n++; file = sprintf("%s/example%d.json", dir, n); inside = 1; next }
    /^```$/ && inside { inside = 0; close(file); next }
    inside { print > file }' "$SRC/README.md"
ls "$T"/example*.json >/dev/null 2>&1 || fail "no level source found in README.md"
# The PNG the example names: 2 x 2 pixels.
printf '\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x13\x49\x44\x41\x54\x78\x9c\x63\x38\xe0\x60\x90\x90\x90\xc0\x00\xc4\x40\x16\x00\x21\x8e\x04\xa1\xc5\x03\x12\x8e\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82' >"$T/pic.png"
for src in "$T"/example*.json; do
    name=$(basename "$src" .json)
    "$BIN/quorl-level" build "$src" -o "$T/$name.boo" 2>"$T/err" || { cat "$T/err"; fail "README $name does not build"; }
    "$BIN/quorl-level" check "$T/$name.boo" >"$T/check" || { cat "$T/check"; fail "README $name: check finds problems"; }
    "$BIN/quorl-shot" "$T/$name.boo" --out "$T/$name.png" 2>"$T/err" || { cat "$T/err"; fail "README $name does not render"; }
done
echo "PASS ($(ls "$T"/example*.json | wc -l) sources)"
