#!/usr/bin/env bash
# Instruction counts of a frame, with callgrind: they do not swing with the
# load of a shared machine as wall-clock times do.
#   scripts/icount.sh [BUILD_DIR]      (default build-bench, as `make bench` makes it)
# Prints, per frame and per pixel of the 320 x 240 frame:
#   (a) the timedemo of the default level (levels/tour.keys), split into the
#       player step (player_idle), rendering (map_draw) and the 16-bit
#       conversion (convert16), each inclusive of what it calls;
#   (b) the machine's limit (bench_limit --frames): plain texture spans
#       (limit_spans) and the conversion (limit_convert), and the conversion
#       through a table of index pairs (limit_convert_pairs);
#   (c) a generated level of about 10 000 sectors (`quorl-level grid 58`:
#       N x N rooms and the doors between them, about 3 N^2 sectors) against the
#       default level: player step plus rendering per frame, with a small grid
#       (grid 4) on the same walk to tell the level's size from its views.
# Environment: GRID_N (default 58), LIMIT_FRAMES (default 200), KEEP=DIR keeps
# the callgrind files in DIR.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
BIN=$BUILD/bin
GRID_N=${GRID_N:-58}
LIMIT_FRAMES=${LIMIT_FRAMES:-200}
PIXELS=$((320 * 240))

for tool in valgrind callgrind_annotate; do
    command -v $tool > /dev/null || { echo "icount.sh: $tool is missing (apt-get install valgrind)" >&2; exit 1; }
done
for f in quorl-shot quorl-level bench_limit level.boo; do
    [ -e "$BIN/$f" ] || { echo "icount.sh: no $BIN/$f; build first (make bench)" >&2; exit 1; }
done

T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

# callgrind OUT.cg STDOUT PROGRAM ARGS...: one run under callgrind.
callgrind() {
    local cg=$1 out=$2
    shift 2
    valgrind --tool=callgrind --callgrind-out-file="$cg" "$@" > "$out" 2> "$cg.log" || {
        echo "icount.sh: '$*' failed under callgrind:" >&2
        tail -n 20 "$cg.log" >&2
        exit 1
    }
    [ -n "${KEEP:-}" ] && mkdir -p "$KEEP" && cp "$cg" "$KEEP/"
    callgrind_annotate --inclusive=yes --threshold=100 "$cg" > "$cg.txt" 2> /dev/null
}

# inclusive CG.txt NAME: the inclusive instruction count of function NAME.
inclusive() {
    awk -v name="$2" '
        $2 ~ /^\(/ && index($0, ":" name "(") { gsub(",", "", $1); print $1; found = 1; exit }
        END { if (!found) print 0 }' "$1"
}

# frames STDOUT: the frame count the timedemo printed.
frames_of() { sed -n 's/^frames=\([0-9]*\).*/\1/p' "$1" | head -n 1; }

row() {  # LABEL COUNT FRAMES
    awk -v l="$1" -v c="$2" -v f="$3" -v p=$PIXELS \
        'BEGIN { printf "  %-34s %14.0f %10.2f\n", l, c / f, c / f / p }'
}

# timedemo NAME LEVEL KEYS: runs it under callgrind, sets P_ R_ C_ and F_ counts.
timedemo() {
    local name=$1
    callgrind "$T/$name.cg" "$T/$name.out" "$BIN/quorl-shot" "$2" --play "$3" --timedemo
    eval "F_$name=$(frames_of "$T/$name.out")"
    eval "P_$name=$(inclusive "$T/$name.cg.txt" player_idle)"
    eval "R_$name=$(inclusive "$T/$name.cg.txt" map_draw)"
    eval "C_$name=$(inclusive "$T/$name.cg.txt" convert16)"
}

echo "instructions (valgrind --tool=callgrind, inclusive)  per frame  per pixel"

timedemo tour "$BIN/level.boo" "$ROOT/levels/tour.keys"
echo "(a) default level, levels/tour.keys, $F_tour frames"
row "player step (player_idle)" "$P_tour" "$F_tour"
row "rendering (map_draw)" "$R_tour" "$F_tour"
row "16-bit conversion (convert16)" "$C_tour" "$F_tour"

callgrind "$T/limit.cg" "$T/limit.out" "$BIN/bench_limit" --frames "$LIMIT_FRAMES"
S_limit=$(inclusive "$T/limit.cg.txt" limit_spans)
C_limit=$(inclusive "$T/limit.cg.txt" limit_convert)
Q_limit=$(inclusive "$T/limit.cg.txt" limit_convert_pairs)
echo "(b) machine limit, bench_limit --frames $LIMIT_FRAMES"
row "texture spans (limit_spans)" "$S_limit" "$LIMIT_FRAMES"
row "16-bit conversion (limit_convert)" "$C_limit" "$LIMIT_FRAMES"
row "  through index pairs (..._pairs)" "$Q_limit" "$LIMIT_FRAMES"

"$BIN/quorl-level" grid "$GRID_N" -o "$T/grid.boo"
"$BIN/quorl-level" grid 4 -o "$T/small.boo"
SECTORS=$("$BIN/quorl-level" check "$T/grid.boo" | sed -n 's/.* \([0-9]*\) sectors,.*/\1/p' | head -n 1)
timedemo grid "$T/grid.boo" "$ROOT/levels/grid_tour.keys"
timedemo small "$T/small.boo" "$ROOT/levels/grid_tour.keys"
echo "(c) grid $GRID_N ($SECTORS sectors) and grid 4, levels/grid_tour.keys, $F_grid frames"
row "grid $GRID_N: player step" "$P_grid" "$F_grid"
row "grid $GRID_N: rendering" "$R_grid" "$F_grid"
row "grid 4: player step" "$P_small" "$F_small"
row "grid 4: rendering" "$R_small" "$F_small"

awk -v pt="$P_tour" -v rt="$R_tour" -v ct="$C_tour" -v ft="$F_tour" \
    -v sl="$S_limit" -v cl="$C_limit" -v fl="$LIMIT_FRAMES" \
    -v pg="$P_grid" -v rg="$R_grid" -v fg="$F_grid" -v ps="$P_small" -v rs="$R_small" \
    -v fs="$F_small" -v p=$PIXELS -v n="$GRID_N" -v sec="$SECTORS" '
function verdict(ok) { return ok ? "met" : "NOT met" }
BEGIN {
    rpp = rt / ft / p; cpp = ct / ft / p; lpp = (sl + cl) / fl / p
    frame_default = (pt + rt) / ft; frame_grid = (pg + rg) / fg; frame_small = (ps + rs) / fs
    print "summary"
    printf "  rendering per pixel                 %6.2f   goal <= 12: %s\n", rpp, verdict(rpp <= 12)
    printf "  conversion per pixel                %6.2f   goal <= 3: %s\n", cpp, verdict(cpp <= 3)
    printf "  rendering / machine limit (spans)   %6.2f   goal <= 2: %s\n", rpp / (sl / fl / p), verdict(rpp / (sl / fl / p) <= 2)
    printf "  (rendering + conversion) / limit    %6.2f   (limit frame %.2f per pixel)\n", (rpp + cpp) / lpp, lpp
    printf "  grid %d (%d sectors) / default      %6.2f   goal <= 1.5: %s (player + rendering per frame)\n", n, sec, frame_grid / frame_default, verdict(frame_grid / frame_default <= 1.5)
    printf "  grid %d / grid 4, same walk         %6.2f   (player step alone: %.2f)\n", n, frame_grid / frame_small, (pg / fg) / (ps / fs)
}'
