#!/usr/bin/env bash
# Builds the generated grid level of N x N rooms (each room joined to its east
# and north neighbours by a short door sector: about 3 N^2 sectors, so N = 58
# gives some 10 000) into OUT.
#   scripts/grid_level.sh BIN_DIR N OUT
# Uses `quorl-level grid N`; where that refuses N as too large, writes the same
# layout as a level source (rooms 1000 wide, doors 200 long and 400 wide, a
# pillar in every other room, rows cut into clusters of 10 rooms) and compiles
# it with `quorl-level build`.
set -euo pipefail
if [ $# -ne 3 ]; then
    echo "usage: grid_level.sh BIN_DIR N OUT" >&2
    exit 2
fi
BIN=$1 N=$2 OUT=$3
case $N in
    '' | *[!0-9]*) echo "grid_level.sh: N must be a whole number, got '$N'" >&2; exit 2 ;;
esac
[ -x "$BIN/quorl-level" ] || { echo "grid_level.sh: no $BIN/quorl-level" >&2; exit 1; }

if "$BIN/quorl-level" grid "$N" -o "$OUT" 2> /tmp/grid_level.$$.err; then
    rm -f /tmp/grid_level.$$.err
    exit 0
fi
if ! grep -q "out of range" /tmp/grid_level.$$.err; then
    cat /tmp/grid_level.$$.err >&2
    rm -f /tmp/grid_level.$$.err
    exit 1
fi
rm -f /tmp/grid_level.$$.err
echo "grid_level.sh: quorl-level grid does not go up to $N; compiling the same layout from a source" >&2

src=$(mktemp --suffix=.json)
trap 'rm -f "$src"' EXIT
awk -v n="$N" '
function box(x0, y0, x1, y1) {
    return sprintf("[[%d,%d],[%d,%d],[%d,%d],[%d,%d]]", x0, y0, x1, y0, x1, y1, x0, y1)
}
function rfloor(i, j) { return 40 * ((i * 2 + j) % 3) }
function rceil(i, j) { return rfloor(i, j) + 450 + 50 * ((i + j) % 3) }
function max(a, b) { return a > b ? a : b }
function min(a, b) { return a < b ? a : b }
BEGIN {
    ROOM = 1000; DOOR = 200; PITCH = ROOM + DOOR; CHUNK = 10
    printf "{\"comment\": \"a grid of %d x %d rooms\", \"start\": [250, 250],\n", n, n
    print "\"textures\": ["
    print " {\"name\": \"brick\", \"generator\": \"bricks\", \"color\": \"#9a4a32\", \"color2\": \"#5a5048\"},"
    print " {\"name\": \"tile\", \"generator\": \"tiles\", \"color\": \"#8c8c80\", \"color2\": \"#404040\"},"
    print " {\"name\": \"metal\", \"generator\": \"metal\", \"color\": \"#6a7078\", \"color2\": \"#30343a\"},"
    print " {\"name\": \"wood\", \"generator\": \"planks\", \"color\": \"#8a6038\", \"color2\": \"#3a2818\"}],"
    print "\"clusters\": ["
    chunks = int((n + CHUNK - 1) / CHUNK)
    firstc = 1
    for (j = 0; j < n; j++)
        for (k = 0; k < chunks; k++) {
            printf "%s{\"name\": \"row %d.%d\", \"sectors\": [\n", firstc ? "" : ",\n", j, k
            firstc = 0
            firsts = 1
            for (i = k * CHUNK; i < min(n, (k + 1) * CHUNK); i++) {
                x0 = i * PITCH; y0 = j * PITCH
                c = "[" box(x0, y0, x0 + ROOM, y0 + ROOM)
                if ((i + j) % 2 == 0) c = c "," box(x0 + 400, y0 + 400, x0 + 600, y0 + 600)
                c = c "]"
                printf "%s {\"name\": \"room %d,%d\", \"floor\": %d, \"ceiling\": %d, " \
                       "\"floor_tex\": \"%s\", \"ceil_tex\": \"tile\", \"wall_tex\": \"%s\", " \
                       "\"contours\": %s}", firsts ? "" : ",\n", i, j, rfloor(i, j), rceil(i, j),
                       (i + j) % 2 ? "tile" : "wood", (i + j) % 3 ? "brick" : "metal", c
                firsts = 0
                if (i + 1 < n)
                    printf ",\n {\"floor\": %d, \"ceiling\": %d, \"wall_tex\": \"metal\", \"contours\": [%s]}",
                           max(rfloor(i, j), rfloor(i + 1, j)),
                           min(rceil(i, j), rceil(i + 1, j)) - 100,
                           box(x0 + ROOM, y0 + 300, x0 + PITCH, y0 + 700)
                if (j + 1 < n)
                    printf ",\n {\"floor\": %d, \"ceiling\": %d, \"wall_tex\": \"metal\", \"contours\": [%s]}",
                           max(rfloor(i, j), rfloor(i, j + 1)),
                           min(rceil(i, j), rceil(i, j + 1)) - 100,
                           box(x0 + 300, y0 + ROOM, x0 + 700, y0 + PITCH)
            }
            printf "]}"
        }
    print "]}"
}' > "$src"
"$BIN/quorl-level" build "$src" -o "$OUT"
