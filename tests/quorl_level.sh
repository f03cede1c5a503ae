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
grep -q "missing.json: no such file" "$TMP/err" || { cat "$TMP/err"; fail "message of a missing source"; }
[ ! -e "$TMP/m.boo" ] || fail "a failed build left an output"

# check: a file the viewer cannot load, and a level with problems.
printf 'MOOB\011\000\000\000' >"$TMP/old.boo"
if "$Q" check "$TMP/old.boo" >/dev/null 2>"$TMP/err"; then fail "check accepted a bad file"; fi
grep -q "old.boo: version 9, expected 10" "$TMP/err" || { cat "$TMP/err"; fail "message of a bad file"; }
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

# Refusals and messages: row STATUS PATTERN COMMAND... runs COMMAND, which must
# end with STATUS and print a line matching PATTERN (stdout and stderr).
row() {
    local want=$1 pat=$2 st
    shift 2
    timeout 60 "$@" >"$TMP/row.out" 2>"$TMP/row.err"
    st=$?
    cat "$TMP/row.out" "$TMP/row.err" >"$TMP/row.all"
    [ $st -eq "$want" ] || { cat "$TMP/row.all"; fail "$*: status $st, not $want"; }
    grep -qE -- "$pat" "$TMP/row.all" || { cat "$TMP/row.all"; fail "$*: no line matching '$pat'"; }
}
head -c 100 "$TMP/a.boo" >"$TMP/trunc.boo"
printf '{"start": [500, 500], "clusters": [{"sectors": [{"contours": [[[0,0],[1000,1000],[1000,0],[0,1000]]]}]}]}' >"$TMP/cross.json"
row 0 "^Usage: quorl-level build" "$Q" --help
row 0 "^quorl-level [0-9]+[.][0-9]+[.][0-9]+$" "$Q" --version
row 2 "build: -o is missing" "$Q" build "$TMP/a.json"
row 2 "grid: -o is missing" "$Q" grid 4
row 2 "unknown option '--frob'" "$Q" check --frob "$TMP/a.boo"
row 2 "unknown command 'frobnicate'" "$Q" frobnicate x
row 1 "missing.boo: no such file" "$Q" check "$TMP/missing.boo"
row 1 "missing.boo: no such file" "$Q" dump "$TMP/missing.boo"
row 1 "missing.json: no such file" "$Q" build "$TMP/missing.json" -o "$TMP/m.boo"
mkdir "$TMP/dir.json"; : >"$TMP/empty.json"
row 1 "dir.json: cannot read: Is a directory" "$Q" build "$TMP/dir.json" -o "$TMP/m.boo"
row 1 "empty.json: the source is empty; a level is a JSON object such as" "$Q" build "$TMP/empty.json" -o "$TMP/m.boo"
row 1 "looks like a level source: compile it with quorl-level build" "$Q" check "$TMP/a.json"
row 1 "looks like a level source: compile it with quorl-level build" "$Q" dump "$TMP/a.json"
row 1 "trunc.boo: truncated at byte 100 \\(in cluster 0\\)" "$Q" check "$TMP/trunc.boo"
row 1 "trunc.boo: truncated at byte 100" "$Q" dump "$TMP/trunc.boo"
row 1 "contours\\[0\\]: the contour crosses itself: the edge \\(0, 0\\)-\\(1000, 1000\\) meets" \
    "$Q" build "$TMP/cross.json" -o "$TMP/cross.boo"
for n in 0 101 -1 4294967297 1e2; do
    row 1 "grid: \"$n\" is not a number of rooms from 1 to 100" "$Q" grid "$n" -o "$TMP/g$n.boo"
    [ ! -e "$TMP/g$n.boo" ] || fail "grid $n wrote a level"
done
# The usage error is one line, on standard error only.
"$Q" check --frob "$TMP/a.boo" >"$TMP/row.out" 2>"$TMP/row.err"
[ ! -s "$TMP/row.out" ] && [ "$(wc -l <"$TMP/row.err")" -eq 1 ] || fail "a usage error is not one line on stderr"
"$Q" --help 2>/dev/null | grep -q "^Usage:" || fail "--help does not print on standard output"

# An input is never an output: the same file by name, through a link, or a
# PNG the source names. Nothing is written.
mkdir "$TMP/same"
cp "$TMP/a.json" "$TMP/same/s.json"; cp "$TMP/a.boo" "$TMP/same/s.boo"
ln -s s.json "$TMP/same/link.boo"
printf '\x89PNG\r\n\x1a\n' >"$TMP/same/pic.png"
printf '{"start": [500, 500], "textures": [{"name": "p", "png": "pic.png"}],
  "clusters": [{"sectors": [{"contours": [[[0,0],[1000,0],[1000,1000],[0,1000]]]}]}]}' >"$TMP/same/png.json"
cp -r "$TMP/same" "$TMP/same.orig"
row 1 "the output is the input .*s.json itself" "$Q" build "$TMP/same/s.json" -o "$TMP/same/s.json"
row 1 "the output is the input .*s.json itself" "$Q" build "$TMP/same/s.json" -o "$TMP/same/link.boo"
row 1 "the output is the input .*s.json itself" "$Q" build --watch "$TMP/same/s.json" -o "$TMP/same/link.boo"
row 1 "the output is the input .*s.json itself" "$Q" build "$TMP/same/s.json" -o "$TMP/same/../same/s.json"
row 1 "the output is the input .*s.boo itself" "$Q" dump "$TMP/same/s.boo" -o "$TMP/same/s.boo"
row 1 "the output is the input .*pic.png itself" "$Q" build "$TMP/same/png.json" -o "$TMP/same/pic.png"
diff -r "$TMP/same" "$TMP/same.orig" >/dev/null || fail "a refused output changed a file"
[ -L "$TMP/same/link.boo" ] || fail "the link was replaced"
echo "PASS"
