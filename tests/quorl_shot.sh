#!/usr/bin/env bash
# quorl-shot end to end: still frames as PGM and PNG, exact placement, scripted
# play with its final line and flip-book, the timedemo report, and the errors
# (bad options, levels, scripts, outputs), which must leave no file behind.
# Usage: quorl_shot.sh <bin dir> <source dir>
set -u
BIN=$1
SRC=$2
SHOT=$BIN/quorl-shot
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# --- a closed room 1000 x 1000, floor 0, ceiling 512, eye start (500, 500, 250),
# written byte by byte in the level file layout (little-endian).
le32() {
    printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) \
        $((($1 >> 16) & 255)) $((($1 >> 24) & 255)))"
}
u8() { printf "$(printf '\\x%02x' "$1")"; }
F0=0x00000000 F250=0x437A0000 F500=0x43FA0000 F512=0x44000000 F1000=0x447A0000
room_level() {
    printf 'MOOB'; le32 10
    le32 $F500; le32 $F500; le32 $F250          # start
    le32 1                                      # clusters
    u8 0; le32 1                                # cluster: flags, sectors
    u8 0                                        # sector flags
    le32 $F0; le32 $F0; le32 $F0                # floor plane
    le32 $F0; le32 $F0; le32 $F512              # ceiling plane
    le32 0; le32 0                              # floor and ceiling textures
    le32 4                                      # lines, clockwise: facing in
    for l in "0 3 2" "0 2 1" "0 1 0" "1 0 3"; do
        set -- $l
        u8 "$1"; le32 "$2"; le32 "$3"; le32 1
        u8 1; u8 1; le32 0; le32 $F512; le32 $F512   # one solid wall to the ceiling
    done
    le32 4                                      # vertices
    le32 $F0; le32 $F0; le32 $F1000; le32 $F0; le32 $F1000; le32 $F1000; le32 $F0; le32 $F1000
    for ((i = 0; i < 256; i++)); do u8 $i; u8 $i; u8 $i; done   # grey palette
    le32 1; le32 64; le32 64                    # one 64 x 64 texture
    head -c 32 /dev/zero
    head -c 4096 /dev/zero | tr '\0' '\200'     # every texel index 128
}
room_level > "$T/room.boo"

# --- still frames
"$SHOT" "$T/room.boo" --out "$T/a.pgm" || fail "pgm render exited $?"
if [ -f "$T/a.pgm" ]; then
    [ "$(head -c 15 "$T/a.pgm")" = "$(printf 'P5\n320 240\n255\n')" ] || fail "pgm header"
    [ "$(stat -c %s "$T/a.pgm")" = 76815 ] || fail "pgm size $(stat -c %s "$T/a.pgm")"
    # Inside a closed room every pixel is drawn, all with texel 128.
    other=$(tail -c 76800 "$T/a.pgm" | tr -d '\200' | wc -c)
    [ "$other" = 0 ] || fail "pgm has $other pixels that are not the room's texel"
else
    fail "no pgm written"
fi
# Other frame sizes: the file has the size asked for, and every pixel is
# still drawn, at level view and tilted.
for size in 64x48 321x241 1920x1080; do
    for angles in 0,0,0.3 0.5,2.2,1; do
        "$SHOT" "$T/room.boo" --size $size --eye 300,700,100 --angles $angles --out "$T/s.pgm" || fail "--size $size exited $?"
        w=${size%x*} h=${size#*x}
        [ "$(head -c 20 "$T/s.pgm" | head -n 2 | tail -n 1)" = "$w $h" ] || fail "--size $size: header $(head -c 20 "$T/s.pgm" | head -n 2 | tail -n 1)"
        other=$(tail -c $((w * h)) "$T/s.pgm" | tr -d '\200' | wc -c)
        [ "$other" = 0 ] || fail "--size $size ($angles): $other pixels are not the room's texel"
    done
done

# Also tilted, up to the pitch that works at any roll, and rolled past a half
# turn (the last two once left pixels undrawn at the screen's edges).
for pose in 300,700,100/0.6,2.5,0.3 300,700,100/-0.66,-1.2,2 771,94,63/-0.328,3.698,0.793 \
    106,72,431/-0.515,-1.986,0.871; do
    "$SHOT" "$T/room.boo" --eye "${pose%/*}" --angles "${pose#*/}" --out "$T/t.pgm" || fail "tilted render exited $?"
    other=$(tail -c 76800 "$T/t.pgm" | tr -d '\200' | wc -c)
    [ "$other" = 0 ] || fail "tilted ($pose): $other pixels are not the room's texel"
done

"$SHOT" "$T/room.boo" --out "$T/a.png" || fail "png render exited $?"
if [ -f "$T/a.png" ]; then
    [ "$(head -c 8 "$T/a.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "png signature"
    # IHDR: width 320, height 240, 8 bits, colour type 2 (RGB).
    [ "$(head -c 26 "$T/a.png" | tail -c 10 | od -An -tx1 | tr -d ' \n')" = 00000140000000f00802 ] ||
        fail "png header"
    # Grey 128 through the window's 5-6-5 pixel comes back as 132, 130, 132.
    if command -v convert > /dev/null; then
        px=$(convert "$T/a.png" -depth 8 rgb:- | head -c 3 | od -An -tx1 | tr -d ' \n')
        [ "$px" = 848284 ] || fail "png pixel $px, expected 848284"
    fi
else
    fail "no png written"
fi

# Exact placement gives the same frame as the start at rest (same pose).
"$SHOT" "$T/room.boo" --eye 500,500,250 --angles 0,0,0 --out "$T/b.pgm" || fail "--eye render"
cmp -s "$T/a.pgm" "$T/b.pgm" || fail "--eye at the start pose differs from the start frame"
"$SHOT" "$T/room.boo" --eye 500,500,250 --angles 0.3,-0.5,2 --out "$T/c.pgm" || fail "--eye tilted"
[ -f "$T/c.pgm" ] || fail "no tilted frame"

# --- scripted play
cat > "$T/walk.keys" << 'EOF'
# walk forward, then run into the far wall
0    none
10   forward          # a comment after the keys
200  0x0001
300  forward+run
400  0
EOF
line=$("$SHOT" "$T/room.boo" --play "$T/walk.keys")
rc=$?
[ $rc = 0 ] || fail "--play exited $rc"
n='-?[0-9]+\.[0-9]{6}'
echo "$line" | grep -Eqx "eye=$n,$n,$n angles=$n,$n,$n height=$n cluster=-?[0-9]+ sector=-?[0-9]+" ||
    fail "final line format: '$line'"
[ "$(echo "$line" | wc -l)" = 1 ] || fail "more than one line printed"
echo "$line" | grep -q "height=250.000000 cluster=0 sector=0$" || fail "final line place: '$line'"
eye_y=$(echo "$line" | sed -E 's/^eye=[^,]*,([^,]*),.*/\1/')
awk -v y="$eye_y" 'BEGIN { exit !(y > 600 && y <= 900.000001) }' || fail "the walk did not go forward: $line"
again=$("$SHOT" "$T/room.boo" --play "$T/walk.keys")
[ "$line" = "$again" ] || fail "the same script gave '$line' and then '$again'"

# Flip-book: frames t = 0, 5, ..., 400 are 81 frames; every 10th gives 9.
"$SHOT" "$T/room.boo" --play "$T/walk.keys" --every 10 --out-dir "$T/book" --out "$T/last.png" > "$T/book.txt" ||
    fail "--every exited $?"
[ "$(ls "$T/book" | wc -l)" = 9 ] || fail "flip-book has $(ls "$T/book" | wc -l) frames, expected 9"
# Named by frame index: frame 80 is tick 400.
[ -f "$T/book/frame_00000.png" ] && [ -f "$T/book/frame_00080.png" ] || fail "flip-book names: $(ls "$T/book" | tr '\n' ' ')"
# The directory is made with its parents; --opt=value is --opt value.
"$SHOT" "$T/room.boo" --play="$T/walk.keys" --every=40 --out-dir="$T/deep/er/book" > /dev/null ||
    fail "--out-dir with parents exited $?"
[ "$(ls "$T/deep/er/book" 2> /dev/null | tr '\n' ' ')" = "frame_00000.png frame_00040.png frame_00080.png " ] ||
    fail "flip-book in a new directory: $(ls "$T/deep/er/book" 2>&1 | tr '\n' ' ')"
cmp -s "$T/book/frame_00040.png" "$T/deep/er/book/frame_00040.png" || fail "the same frame differs between the books"
"$SHOT" "$T/room.boo" --eye=500,500,250 --angles=0.3,-0.5,2 --out="$T/c2.pgm" || fail "--opt=value exited $?"
cmp -s "$T/c.pgm" "$T/c2.pgm" || fail "--opt=value gave another frame than --opt value"
[ -f "$T/last.png" ] || fail "no last frame"
[ "$(cat "$T/book.txt")" = "$line" ] || fail "writing frames changed the final line"

# --size with a script: the same final line, flip-book frames of that size
# (the PNG header's width and height, big-endian, at byte 16).
out=$("$SHOT" "$T/room.boo" --size 640x480 --play "$T/walk.keys" --every 40 --out-dir "$T/big" --timedemo) ||
    fail "--size with --play exited $?"
[ "$(echo "$out" | tail -n 1)" = "$line" ] || fail "--size changed the final line: $out"
[ "$(od -An -tu1 -j16 -N8 "$T/big/frame_00040.png" | tr -s ' ')" = " 0 0 2 128 0 0 1 224" ] ||
    fail "--size 640x480 flip-book frame is not 640 x 480"

# Timedemo: the figures, then the same final line.
out=$("$SHOT" "$T/room.boo" --play "$T/walk.keys" --timedemo) || fail "--timedemo exited $?"
echo "$out" | grep -Eq '^frames=81 fps=[0-9.]+ spans=(plain|sse2|avx2)$' || fail "timedemo frames line: $out"
# The span routines asked for by name; the frames are the same.
forced=$(QUORL_SPANS=plain "$SHOT" "$T/room.boo" --play "$T/walk.keys" --timedemo) || fail "QUORL_SPANS=plain exited $?"
echo "$forced" | grep -Eq '^frames=81 fps=[0-9.]+ spans=plain$' || fail "QUORL_SPANS=plain: $forced"
[ "$(echo "$forced" | tail -n 1)" = "$line" ] || fail "QUORL_SPANS=plain changed the final line"
echo "$out" | grep -Eq '^ns/frame=[0-9]+ player=[0-9]+ map_draw=[0-9]+ convert=[0-9]+$' || fail "timedemo ns/frame: $out"
echo "$out" | grep -Eq '^ns/pixel=[0-9.]+ player=[0-9.]+ map_draw=[0-9.]+ convert=[0-9.]+$' || fail "timedemo ns/pixel: $out"
[ "$(echo "$out" | tail -n 1)" = "$line" ] || fail "timedemo final line differs"
# Every 10th frame timed (0, 10, ..., 80): 9 frames, the walk itself unchanged.
out=$("$SHOT" "$T/room.boo" --play "$T/walk.keys" --timedemo --every 10) || fail "--timedemo --every exited $?"
echo "$out" | grep -Eq '^frames=9 fps=[0-9.]+ spans=(plain|sse2|avx2)$' || fail "timedemo --every 10 frames line: $out"
[ "$(echo "$out" | tail -n 1)" = "$line" ] || fail "timedemo --every 10 changed the final line"

# --- errors: a message on one line naming the problem, non-zero exit, no file
expect_error() {  # status, message, then the command's arguments
    local status=$1 message=$2
    shift 2
    rm -rf "$T/out"
    mkdir "$T/out"
    "$SHOT" "$@" > "$T/stdout" 2> "$T/stderr"
    local rc=$?
    [ $rc = "$status" ] || fail "exit $rc, expected $status, for: $*"
    grep -qF -- "$message" "$T/stderr" || fail "no '$message' in the message for: $* ($(cat "$T/stderr"))"
    [ "$(wc -l < "$T/stderr")" = 1 ] || fail "message not one line for: $*"
    [ -z "$(ls -A "$T/out")" ] || fail "files left behind for: $* ($(ls -A "$T/out"))"
    [ ! -s "$T/stdout" ] || fail "output on stdout for: $*"
}
printf '0 forward\n5 run\nabc forward\n' > "$T/bad1.keys"
printf '0 forward\n\n# fine\n7 forwrd\n' > "$T/bad2.keys"
printf '10 forward\n5 none\n' > "$T/bad3.keys"
printf '0 0x4000\n' > "$T/bad4.keys"
printf '0 forward extra\n' > "$T/bad5.keys"
printf '0\n' > "$T/bad6.keys"
printf '0 forward+\n' > "$T/bad7.keys"
head -c 200 "$T/room.boo" > "$T/short.boo"
printf 'MOOX' > "$T/magic.boo"
# Status | a part of the message | the arguments (word split as the shell does).
O=$T/out
while IFS='|' read -r status message args; do
    [ -n "$status" ] || continue
    eval "set -- $args"
    expect_error "$status" "$message" "$@"
done << ROWS
1|bad1.keys:3: malformed tick 'abc'|"$T/room.boo" --play "$T/bad1.keys" --out "$O/x.png"
1|bad2.keys:4: unknown key name 'forwrd'|"$T/room.boo" --play "$T/bad2.keys" --out "$O/x.png"
1|bad3.keys:2: tick 5 comes before|"$T/room.boo" --play "$T/bad3.keys"
1|bad4.keys:1: key mask '0x4000' sets bits beyond|"$T/room.boo" --play "$T/bad4.keys"
1|bad5.keys:1: unexpected 'extra'|"$T/room.boo" --play "$T/bad5.keys"
1|bad6.keys:1: expected 'TICK KEYS'|"$T/room.boo" --play "$T/bad6.keys"
1|bad7.keys:1: empty key name|"$T/room.boo" --play "$T/bad7.keys"
1|cannot open key script|"$T/room.boo" --play "$T/none.keys" --out "$O/x.png"
1|cannot load level '$T/missing.boo': no such file|"$T/missing.boo" --out "$O/x.png"
1|short.boo': truncated at byte 200 (in the vertex table): 4 vertices cannot fit in the 22 bytes left|"$T/short.boo" --out "$O/x.png"
1|magic.boo': not a level file (wrong magic)|"$T/magic.boo" --out "$O/x.pgm"
1|in no sector|"$T/room.boo" --eye 1500,500,250 --angles 0,0,0 --out "$O/x.png"
1|in no sector|"$T/room.boo" --eye 500,500,600 --angles 0,0,0 --out "$O/x.png"
2|malformed number 'x'|"$T/room.boo" --eye 500,x,250 --angles 0,0,0 --out "$O/x.png"
2|malformed number 'nan'|"$T/room.boo" --eye 500,500,250 --angles 0,nan,0 --out "$O/x.png"
2|three numbers|"$T/room.boo" --eye 500,500 --angles 0,0,0 --out "$O/x.png"
2|go together|"$T/room.boo" --eye 500,500,250 --out "$O/x.png"
2|neither .pgm nor .png|"$T/room.boo" --out "$O/x.jpg"
2|unknown option '--fast'|"$T/room.boo" --fast --out "$O/x.png"
2|unknown option '-x'|"$T/room.boo" -x --out "$O/x.png"
2|unknown option '--out-file=a.png'|"$T/room.boo" --out-file=a.png
2|--size: expected WIDTHxHEIGHT from 64x48 to 3840x2160, got '7x5'|"$T/room.boo" --size 7x5 --out "$O/x.pgm"
2|got '63x480'|"$T/room.boo" --size 63x480 --out "$O/x.pgm"
2|got '640x2161'|"$T/room.boo" --size 640x2161 --out "$O/x.pgm"
2|got '640x'|"$T/room.boo" --size 640x --out "$O/x.pgm"
2|got '640*480'|"$T/room.boo" --size '640*480' --out "$O/x.pgm"
2|got '-640x480'|"$T/room.boo" --size=-640x480 --out "$O/x.pgm"
2|--size given more than once|"$T/room.boo" --size 640x480 --size 64x48 --out "$O/x.pgm"
2|behind the eye; a pitch from -0.668 to 0.668 works at any roll|"$T/room.boo" --eye 500,500,250 --angles 0.8,0.5,0 --out "$O/x.pgm"
2|behind the eye|"$T/room.boo" --eye 500,500,250 --angles -1.2,0,0 --out "$O/x.pgm"
2|nothing to do|"$T/room.boo"
2|need --play|"$T/room.boo" --every 2 --out-dir "$O" --out "$O/x.png"
2|--timedemo needs --play|"$T/room.boo" --timedemo --out "$O/x.png"
2|--timedemo takes no value|"$T/room.boo" --play "$T/walk.keys" --timedemo=yes
2|--out given more than once|"$T/room.boo" --out "$O/x.png" --out "$O/y.png"
2|--out given more than once|"$T/room.boo" --out="$O/x.png" --out "$O/y.png"
2|--eye given more than once|"$T/room.boo" --eye 1,2,3 --angles 0,0,0 --eye 500,500,250 --out "$O/x.png"
2|--every needs --out-dir or --timedemo|"$T/room.boo" --play "$T/walk.keys" --every 2 --out "$O/x.png"
2|--every given more than once|"$T/room.boo" --play "$T/walk.keys" --every 2 --every=3 --out-dir "$O"
2|--play needs a value|"$T/room.boo" --play
2|--out needs a file|"$T/room.boo" --out=
2|more than one level given|"$T/room.boo" "$T/room.boo" --out "$O/x.png"
1|cannot write|"$T/room.boo" --out "$O/nodir/x.png"
2|no level given|--out "$O/x.png"
ROWS
# An input is never an output: the level or the key script named as --out,
# or as a frame of the flip-book. Status 1, the input left as it was.
mkdir "$T/same"
cp "$T/room.boo" "$T/same/level.png"; cp "$T/walk.keys" "$T/same/walk.png"; cp "$T/room.boo" "$T/same/frame_00040.png"
ln -s level.png "$T/same/link.png"
cp -r "$T/same" "$T/same.orig"
while IFS='|' read -r what args; do
    eval "set -- $args"
    "$SHOT" "$@" > /dev/null 2> "$T/stderr"
    rc=$?
    [ $rc = 1 ] && grep -q "the output is the input .* itself" "$T/stderr" ||
        fail "$what: status $rc, '$(cat "$T/stderr")'"
done << ROWS
the level as --out|"$T/same/level.png" --out "$T/same/level.png"
the level through a link as --out|"$T/same/level.png" --out "$T/same/link.png"
the key script as --out|"$T/room.boo" --play "$T/same/walk.png" --out "$T/same/walk.png"
the level as a frame of the flip-book|"$T/same/frame_00040.png" --play "$T/walk.keys" --every 40 --out-dir "$T/same"
ROWS
diff -r "$T/same" "$T/same.orig" > /dev/null || fail "a refused output changed a file: $(diff -r "$T/same" "$T/same.orig")"

# After --, a name that starts with a dash is the level.
cp "$T/room.boo" "$T/-room.boo"
(cd "$T" && "$SHOT" --out "$T/dash.pgm" -- -room.boo) || fail "a level after -- exited $?"
cmp -s "$T/a.pgm" "$T/dash.pgm" || fail "the level after -- gave another frame"

# --help on stdout with status 0, --version the project's version.
"$SHOT" --help > "$T/help" 2> "$T/stderr" || fail "--help exited $?"
grep -q '^Usage: quorl-shot LEVEL' "$T/help" && grep -q -- '--out-dir DIR' "$T/help" && grep -q 'forward' "$T/help" ||
    fail "--help text: $(head -n 3 "$T/help")"
[ ! -s "$T/stderr" ] || fail "--help wrote on stderr"
version=$(sed -n 's/^project(quorl VERSION \([0-9.]*\).*/\1/p' "$SRC/CMakeLists.txt")
[ "$("$SHOT" --version)" = "quorl-shot $version" ] || fail "--version: '$("$SHOT" --version)', expected 'quorl-shot $version'"
"$SHOT" "$T/room.boo" --version > /dev/null || fail "--version after a level exited $?"
# An output directory that cannot be written: nothing is left in it.
if [ "$(id -u)" != 0 ]; then
    mkdir "$T/ro" && chmod a-w "$T/ro"
    "$SHOT" "$T/room.boo" --out "$T/ro/x.png" 2> /dev/null && fail "wrote into a read-only directory"
    [ -z "$(ls -A "$T/ro")" ] || fail "files left in the read-only directory"
    chmod u+w "$T/ro"
fi
# A failed run leaves an existing output file as it was.
echo keep > "$T/keep.png"
"$SHOT" "$T/room.boo" --eye 1500,500,250 --angles 0,0,0 --out "$T/keep.png" 2> /dev/null &&
    fail "--eye outside the room succeeded"
[ "$(cat "$T/keep.png")" = keep ] || fail "an earlier file was touched"

# --- the default level and the example script, when the level is built
if [ -f "$BIN/level.boo" ]; then
    "$SHOT" "$BIN/level.boo" --out "$T/default.png" || fail "default level render"
    line=$("$SHOT" "$BIN/level.boo" --play "$SRC/levels/walk.keys") || fail "walk.keys on the default level"
    echo "$line" | grep -Eq "cluster=[0-9]+ sector=[0-9]+$" || fail "walk.keys ends outside the level: $line"
fi

[ $fails = 0 ] && echo "quorl-shot: all checks passed"
exit $((fails > 0))
