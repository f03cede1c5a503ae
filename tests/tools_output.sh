#!/usr/bin/env bash
# Where the tools write: every output kind through every program that writes
# files. A regular file goes through a temporary file and a rename (keeping an
# existing file's permissions); a symbolic link is kept and its target written;
# a device, a FIFO or /dev/stdout is written into and never replaced; a failed
# write is a non-zero status that leaves nothing behind. Standard output that
# cannot be written is a failure too.
#
#   tools_output.sh <bin dir> <source dir>
set -u
BIN=${1:?usage: tools_output.sh <bin dir> <source dir>}
SRC=${2:?usage: tools_output.sh <bin dir> <source dir>}
Q=$BIN/quorl-level
SHOT=$BIN/quorl-shot
for f in "$Q" "$SHOT" "$BIN/level.boo"; do
    [ -e "$f" ] || { echo "FAIL: missing $f"; exit 1; }
done
T=$(mktemp -d /tmp/quorl-output-XXXXXX)
reader=
trap '[ -n "$reader" ] && kill "$reader" 2>/dev/null; rm -rf "$T"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
umask 022

# A full device of our own: as root the old code would have replaced the
# machine's /dev/full with a regular file.
# (Where no usable device can be made, as on a nodev mount, the full-device
# outputs are left out; standard output into /dev/full is safe either way.)
FULL=/dev/full
if [ "$(id -u)" -eq 0 ]; then
    FULL=
    if mknod "$T/full" c 1 7 2>/dev/null && (printf x >"$T/full") 2>&1 | grep -q "No space"; then
        FULL=$T/full
    else
        echo "note: no full device of our own here; full-device outputs not tried"
    fi
fi
# Likewise a null device of our own as root.
NULLDEV=/dev/null
if [ "$(id -u)" -eq 0 ]; then
    NULLDEV=
    mknod "$T/null" c 1 3 2>/dev/null && (printf x >"$T/null") 2>/dev/null && NULLDEV=$T/null
fi
# And /dev/stdout: as root, a link of our own that is what /dev/stdout is (a
# link to /proc/self/fd/1), for code that replaced the link's target by a
# rename would replace the machine's /dev/stdout with a regular file.
STDOUT=/dev/stdout
if [ "$(id -u)" -eq 0 ]; then
    ln -s /proc/self/fd/1 "$T/stdout" && STDOUT=$T/stdout
fi

printf '{"start": [500, 250], "clusters": [{"sectors": [{"floor": 0, "ceiling": 400,
  "contours": [[[0, 0], [1000, 0], [1000, 1000], [0, 1000]]]}]}]}\n' >"$T/room.json"
"$Q" build "$T/room.json" -o "$T/room.boo" || { echo "FAIL: build of the fixture"; exit 1; }

# The programs, each writing its output to $1.
w_build() { "$Q" build "$T/room.json" -o "$1"; }
w_dump() { "$Q" dump "$T/room.boo" -o "$1"; }
w_grid() { "$Q" grid 2 -o "$1"; }
w_shot() { "$SHOT" "$T/room.boo" --out "$1"; }

# Leftover temporary files in a directory (the outputs are hidden dot files).
no_temps() { [ -z "$(ls -A "$1" | grep '^\.')" ] || fail "$2: temporary file left in $1: $(ls -A "$1")"; }

for w in build dump grid shot; do
    ext=boo
    [ $w = dump ] && ext=json
    [ $w = shot ] && ext=png
    d=$T/$w
    mkdir -p "$d/out" "$d/target"
    "w_$w" "$d/ref.$ext" 2>"$d/err" || { fail "$w: to a new file"; cat "$d/err"; continue; }
    ref=$d/ref.$ext
    [ "$(stat -c %a "$ref")" = 644 ] || fail "$w: a new file has mode $(stat -c %a "$ref"), not 644"

    # An existing regular file: replaced, its permissions kept.
    echo old >"$d/out/keep.$ext"; chmod 640 "$d/out/keep.$ext"
    "w_$w" "$d/out/keep.$ext" 2>"$d/err" || fail "$w: over an existing file"
    cmp -s "$ref" "$d/out/keep.$ext" || fail "$w: existing file not replaced"
    [ "$(stat -c %a "$d/out/keep.$ext")" = 640 ] || fail "$w: the existing file's mode was not kept"

    # A link to a file elsewhere: the link stays, its target gets the output.
    echo old >"$d/target/file.$ext"
    ln -s ../target/file.$ext "$d/out/link.$ext"
    "w_$w" "$d/out/link.$ext" 2>"$d/err" || fail "$w: through a link"
    [ -L "$d/out/link.$ext" ] || fail "$w: the link was replaced"
    cmp -s "$ref" "$d/target/file.$ext" || fail "$w: the link's target was not written"
    # A dangling link: its target is made.
    ln -s ../target/new.$ext "$d/out/dangling.$ext"
    "w_$w" "$d/out/dangling.$ext" 2>"$d/err" || fail "$w: through a dangling link"
    [ -L "$d/out/dangling.$ext" ] || fail "$w: the dangling link was replaced"
    cmp -s "$ref" "$d/target/new.$ext" || fail "$w: the dangling link's target was not made"
    no_temps "$d/out" $w; no_temps "$d/target" $w

    # Devices: written into, never replaced. quorl-shot picks the image kind
    # by the name, so each device is also reached through a link named .$ext.
    if [ -n "$FULL" ]; then
        ln -s "$FULL" "$d/full.$ext"
        if "w_$w" "$d/full.$ext" 2>"$d/err"; then fail "$w: a write into a full device succeeded"; fi
        grep -q "cannot write" "$d/err" || { fail "$w: no message for a full device"; cat "$d/err"; }
        [ -c "$FULL" ] && [ -L "$d/full.$ext" ] || fail "$w: the full device or its link was replaced"
    fi
    if [ -n "$NULLDEV" ]; then
        ln -s "$NULLDEV" "$d/null.$ext"
        "w_$w" "$d/null.$ext" 2>"$d/err" || { fail "$w: into a null device"; cat "$d/err"; }
        [ -c "$NULLDEV" ] || fail "$w: the null device was replaced"
    fi
    ln -s "$STDOUT" "$d/stdout.$ext"
    out=$STDOUT
    [ $w = shot ] && out=$d/stdout.$ext
    "w_$w" "$out" >"$d/stdout" 2>"$d/err" || { fail "$w: into /dev/stdout"; cat "$d/err"; }
    cmp -s "$ref" "$d/stdout" || fail "$w: /dev/stdout (a file) did not get the output"
    "w_$w" "$out" 2>"$d/err" | cat >"$d/piped"
    [ "${PIPESTATUS[0]}" -eq 0 ] || { fail "$w: into /dev/stdout, a pipe"; cat "$d/err"; }
    cmp -s "$ref" "$d/piped" || fail "$w: /dev/stdout (a pipe) did not get the output"
    "w_$w" "$d/stdout.$ext" 2>"$d/err" | cat >"$d/piped"
    [ "${PIPESTATUS[0]}" -eq 0 ] || { fail "$w: through a link to /dev/stdout, a pipe"; cat "$d/err"; }
    cmp -s "$ref" "$d/piped" || fail "$w: a link to /dev/stdout (a pipe) did not get the output"
    [ -L "$d/stdout.$ext" ] && [ -L "$STDOUT" ] || fail "$w: the link to /dev/stdout or /dev/stdout itself was replaced"
    mkfifo "$d/fifo.$ext"
    cat "$d/fifo.$ext" >"$d/fromfifo" &
    reader=$!
    # A writer end of our own, closed once the program is done, so that the
    # reader ends even when the program never opens the FIFO (or replaces it).
    exec 7<>"$d/fifo.$ext"
    "w_$w" "$d/fifo.$ext" 2>"$d/err" || { fail "$w: into a FIFO"; cat "$d/err"; }
    exec 7>&-
    wait "$reader"; reader=
    [ -p "$d/fifo.$ext" ] || fail "$w: the FIFO was replaced"
    cmp -s "$ref" "$d/fromfifo" || fail "$w: the FIFO's reader did not get the output"

    # Refusals that leave nothing behind.
    mkdir "$d/dir.$ext"
    if "w_$w" "$d/dir.$ext" 2>"$d/err"; then fail "$w: wrote over a directory"; fi
    grep -q "cannot write" "$d/err" || { fail "$w: no message for a directory"; cat "$d/err"; }
    [ -z "$(ls -A "$d/dir.$ext")" ] || fail "$w: wrote into the directory"
    if "w_$w" "$d/missing/x.$ext" 2>"$d/err"; then fail "$w: wrote into a missing directory"; fi
    grep -q "cannot write" "$d/err" || { fail "$w: no message for a missing directory"; cat "$d/err"; }
    no_temps "$d" $w
done

# Standard output that cannot be written: a failure with one message that
# gives the reason.
for run in "$Q check $T/room.boo" "$Q dump $T/room.boo" "$SHOT $T/room.boo --play $SRC/levels/walk.keys" \
           "$Q --help" "$SHOT --version"; do
    $run >/dev/full 2>"$T/err"
    st=$?
    [ $st -ne 0 ] || fail "'$run' into a full device: status 0"
    [ "$(cat "$T/err")" = "$(basename "${run%% *}"): cannot write to standard output: No space left on device" ] ||
        { fail "'$run' into a full device: not the one message"; cat "$T/err"; }
done

[ $fails -eq 0 ] && echo PASS
