#!/usr/bin/env bash
# quorl-level from the command line: build, check and dump of the default
# level (a dump builds back to the same bytes), a failed build that leaves the
# old output alone, exit statuses and messages.
#
#   quorl_level.sh <bin dir> <source dir>
set -u

BIN=${1:?usage: quorl_level.sh <bin dir> <source dir>}
SRC=${2:?usage: quorl_level.sh <bin dir> <source dir>}
Q="$BIN/quorl-level"
[ -x "$Q" ] || { echo "FAIL: $Q is missing; build it first"; exit 1; }

TMP=$(mktemp -d /tmp/quorl-level-XXXXXX)
trap 'rm -rf "$TMP"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Build, check, dump, build the dump: the same bytes.
"$Q" build "$SRC/levels/default.json" -o "$TMP/a.boo" || fail "build of the default level"
"$Q" check "$TMP/a.boo" >"$TMP/check.out" || { cat "$TMP/check.out"; fail "check of the default level"; }
grep -q "no problems" "$TMP/check.out" || fail "check does not say 'no problems'"
grep -Eq "[0-9]+ clusters, [0-9]+ sectors" "$TMP/check.out" || fail "check prints no counts"
"$Q" dump "$TMP/a.boo" -o "$TMP/a.json" || fail "dump to a file"
"$Q" dump "$TMP/a.boo" >"$TMP/b.json" || fail "dump to standard output"
cmp -s "$TMP/a.json" "$TMP/b.json" || fail "dump to a file and to standard output differ"
"$Q" build "$TMP/a.json" -o "$TMP/b.boo" || fail "build of the dump"
cmp "$TMP/a.boo" "$TMP/b.boo" || fail "the dump does not build back to the same bytes"
[ -z "$(find "$TMP" -name '*.boo.*')" ] || fail "temporary files left behind"

# A failing build names the file and the element, exits non-zero, and leaves
# an existing output as it was.
cp "$TMP/a.boo" "$TMP/keep.boo"
printf '{"start": [5000, 5000], "clusters": [{"sectors": [{"contours": [[[0,0],[100,0],[100,100]]]}]}]}' >"$TMP/bad.json"
if "$Q" build "$TMP/bad.json" -o "$TMP/keep.boo" 2>"$TMP/err"; then fail "a bad source built"; fi
grep -q "bad.json: start: .*lies in no sector" "$TMP/err" || { cat "$TMP/err"; fail "message of a bad source"; }
cmp -s "$TMP/a.boo" "$TMP/keep.boo" || fail "a failed build changed the existing output"
if "$Q" build "$TMP/missing.json" -o "$TMP/m.boo" 2>"$TMP/err"; then fail "a missing source built"; fi
grep -q "missing.json: cannot open" "$TMP/err" || { cat "$TMP/err"; fail "message of a missing source"; }
[ ! -e "$TMP/m.boo" ] || fail "a failed build left an output"

# check: a file the viewer cannot load, and a level with problems.
printf 'MOOB\011\000\000\000' >"$TMP/old.boo"
if "$Q" check "$TMP/old.boo" >/dev/null 2>"$TMP/err"; then fail "check accepted a bad file"; fi
grep -q "old.boo: not a level the viewer can load" "$TMP/err" || { cat "$TMP/err"; fail "message of a bad file"; }
cp "$TMP/a.boo" "$TMP/tail.boo"; printf 'xyz' >>"$TMP/tail.boo"
if "$Q" check "$TMP/tail.boo" >"$TMP/check.out"; then fail "check passed a file with bytes after the level"; fi
grep -q "3 bytes after the end of the level" "$TMP/check.out" || { cat "$TMP/check.out"; fail "trailing bytes not named"; }
"$Q" dump "$TMP/tail.boo" -o "$TMP/tail.json" 2>"$TMP/err" || fail "dump of a file with bytes after the level"
grep -q "note: .*3 bytes after the end of the level" "$TMP/err" || { cat "$TMP/err"; fail "dump does not note the left-out bytes"; }
"$Q" grid 13 -o "$TMP/g.boo" 2>"$TMP/warn" || fail "grid"
"$Q" check "$TMP/g.boo" >"$TMP/check.out" || { cat "$TMP/check.out"; fail "check of a grid level"; }

# Usage errors.
"$Q" >/dev/null 2>&1; [ $? -eq 2 ] || fail "no arguments: status 2"
"$Q" build "$TMP/a.json" >/dev/null 2>&1; [ $? -eq 2 ] || fail "build without -o: status 2"
"$Q" frobnicate x >/dev/null 2>&1; [ $? -eq 2 ] || fail "unknown command: status 2"
if "$Q" grid many -o "$TMP/g.boo" 2>/dev/null; then fail "grid accepted a non-number"; fi
echo "PASS"
