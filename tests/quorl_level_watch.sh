#!/usr/bin/env bash
# quorl-level build --watch: a build at start, another after each change of the
# source or of a PNG it names, one line per build, and a failed build that
# leaves the old level in place and the watcher running. Files are saved as
# most editors save them, a new file renamed over the old one; a save in place
# seen half written is a failed build, and the rest of the save builds again.
#
#   quorl_level_watch.sh <bin dir> <source dir>
set -u
BIN=${1:?usage: quorl_level_watch.sh <bin dir> <source dir>}
Q=$BIN/quorl-level
[ -x "$Q" ] || { echo "FAIL: $Q is missing"; exit 1; }
T=$(mktemp -d /tmp/quorl-watch-XXXXXX)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; [ -f "$T/log" ] && sed -n 1,20p "$T/log"; exit 1; }

room() {  # room CEILING [TEXTURES]: a one-room source
    printf '{"start": [500, 500], "textures": [%s], "clusters": [{"sectors": [{"floor": 0, "ceiling": %s,
      "contours": [[[0, 0], [1000, 0], [1000, 1000], [0, 1000]]]}]}]}\n' "${2:-}" "$1"
}
# save FILE: stdin into FILE through a temporary file and a rename.
save() { cat >"$1.new" && mv -f "$1.new" "$1"; }
# until_lines PATTERN N: waits (up to a minute, a slow machine included) until
# the log holds N lines matching PATTERN.
until_lines() {
    local i
    for ((i = 0; i < 600; i++)); do
        [ "$(grep -cE "$1" "$T/log")" -ge "$2" ] && return 0
        kill -0 "$pid" 2>/dev/null || fail "the watcher ended"
        sleep 0.1
    done
    fail "no $2 lines matching '$1' after a minute"
}

room 400 >"$T/src.json"
"$Q" build --watch "$T/src.json" -o "$T/out.boo" >"$T/log" 2>&1 &
pid=$!
until_lines "out.boo: built from .*src.json" 1
cp "$T/out.boo" "$T/first.boo"

# An edit: built again, with the new ceiling.
room 600 | save "$T/src.json"
until_lines "out.boo: built from" 2
cmp -s "$T/out.boo" "$T/first.boo" && fail "the rebuilt level did not change"
"$Q" dump "$T/out.boo" | grep -q '"ceiling": 600' || fail "the rebuilt level lacks the edit"
cp "$T/out.boo" "$T/second.boo"

# A broken edit: one line saying why, the old level kept, the watcher running.
printf '{"start": [500, 500], "clusters": [' | save "$T/src.json"
until_lines "src.json:1:[0-9]+: not valid JSON" 1
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "the watcher ended after a failed build"
cmp -s "$T/out.boo" "$T/second.boo" || fail "a failed build changed the level"

# Mended, then a PNG the source names changes: built each time.
printf '\x89PNG\r\n\x1a\n' | save "$T/pic.png"
room 600 '{"name": "p", "png": "pic.png"}' | save "$T/src.json"
until_lines "cannot read PNG" 1
save "$T/pic.png" <"$T/first.boo"  # still not a PNG, but changed
until_lines "cannot read PNG" 2
room 500 | save "$T/src.json"
until_lines "out.boo: built from" 3
[ "$(wc -l <"$T/log")" -eq 6 ] || fail "not one line per build"

# Saved in place and seen half written: that half fails to build, the watcher
# stays up and builds the whole once the rest is written.
room 700 >"$T/whole.json"
head -c 60 "$T/whole.json" >"$T/src.json"
until_lines "src.json:1:61: not valid JSON" 1
tail -c +61 "$T/whole.json" >>"$T/src.json"
until_lines "out.boo: built from" 4
"$Q" dump "$T/out.boo" | grep -q '"ceiling": 700' || fail "the level saved in place lacks the edit"
echo PASS
