#!/usr/bin/env bash
# Instruction counts of a frame, with callgrind: they do not swing with the
# load of a shared machine as wall-clock times do.
#   scripts/icount.sh [BUILD_DIR]      (default build-bench, as `make bench` makes it)
# Prints, per frame and per pixel of the 320 x 240 frame:
#   (a) the timedemo of the default level (levels/tour.keys), split into the
#       player step (player_idle), rendering (map_draw) and the 16-bit
#       conversion (convert16), each inclusive of what it calls, once for each
#       set of span routines (QUORL_SPANS=sse2, avx2: the SSE2 set that every
#       x86-64 runs and the AVX2 set that this machine takes when it can);
#   (b) the machine's limit (bench_limit --frames): plain texture spans
#       (limit_spans) and the conversion (limit_convert), and the conversion
#       through a table of index pairs (limit_convert_pairs);
#   (c) generated levels (`quorl-level grid N`: N x N rooms and the doors
#       between them, about 3 N^2 sectors) walked by levels/grid_tour.keys on
#       grids 4, GRID_N and 100: a frame's cost must not grow with the level;
#   (d) the timedemo at other frame sizes (quorl-shot --size), rendering and
#       conversion per pixel of that frame, with the span routines this
#       machine takes: every SIZE_EVERY-th frame of the tour, the same frames
#       at each size (all 3801 at 1920 x 1080 take callgrind half an hour).
# Environment: GRID_N (default 58), LIMIT_FRAMES (default 200), SETS (default
# "sse2 avx2"), SIZES (default "320x240 1280x960 1920x1080"; the first is
# the base of the ratios), SIZE_EVERY (default 10), KEEP=DIR keeps the
# callgrind files in DIR.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
BIN=$BUILD/bin
GRID_N=${GRID_N:-58}
LIMIT_FRAMES=${LIMIT_FRAMES:-200}
SETS=${SETS:-sse2 avx2}
SIZES=${SIZES:-320x240 1280x960 1920x1080}
SIZE_EVERY=${SIZE_EVERY:-10}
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
        return 1
    }
    if [ -n "${KEEP:-}" ]; then mkdir -p "$KEEP" && cp "$cg" "$KEEP/"; fi
    callgrind_annotate --inclusive=yes --threshold=100 "$cg" > "$cg.txt" 2> /dev/null
}

# inclusive CG.txt NAME: the inclusive instruction count of function NAME.
inclusive() {
    awk -v name="$2" '
        $2 ~ /^\(/ && index($0, ":" name "(") { gsub(",", "", $1); print $1; found = 1; exit }
        END { if (!found) print 0 }' "$1"
}

# frames STDOUT: the frame count the timedemo printed; spans_of: its span set.
frames_of() { sed -n 's/^frames=\([0-9]*\).*/\1/p' "$1" | head -n 1; }
spans_of() { sed -n 's/^frames=.* spans=\([a-z0-9]*\).*/\1/p' "$1" | head -n 1; }

row() {  # LABEL COUNT FRAMES
    awk -v l="$1" -v c="$2" -v f="$3" -v p=$PIXELS \
        'BEGIN { printf "  %-38s %14.0f %10.2f\n", l, c / f, c / f / p }'
}

# timedemo NAME LEVEL KEYS [SET [QUORL-SHOT OPTIONS...]]: one callgrind run, in
# the background; collect NAME afterwards sets F_, P_, R_, C_ and S_NAME.
timedemo() {
    local name=$1 level=$2 keys=$3 set=${4:-}
    shift 4 2> /dev/null || shift $#
    if [ -n "$set" ]; then
        QUORL_SPANS=$set callgrind "$T/$name.cg" "$T/$name.out" "$BIN/quorl-shot" "$level" --play "$keys" --timedemo "$@" &
    else
        callgrind "$T/$name.cg" "$T/$name.out" "$BIN/quorl-shot" "$level" --play "$keys" --timedemo "$@" &
    fi
}
collect() {
    local name=$1
    eval "F_$name=$(frames_of "$T/$name.out")"
    eval "S_$name=$(spans_of "$T/$name.out")"
    eval "P_$name=$(inclusive "$T/$name.cg.txt" player_idle)"
    eval "R_$name=$(inclusive "$T/$name.cg.txt" map_draw)"
    eval "C_$name=$(inclusive "$T/$name.cg.txt" convert16)"
}

"$BIN/quorl-level" grid 4 -o "$T/grid4.boo"
"$BIN/quorl-level" grid "$GRID_N" -o "$T/gridn.boo"
"$BIN/quorl-level" grid 100 -o "$T/grid100.boo"
SECTORS_N=$("$BIN/quorl-level" check "$T/gridn.boo" | sed -n 's/.* \([0-9]*\) sectors,.*/\1/p' | head -n 1)
SECTORS_100=$("$BIN/quorl-level" check "$T/grid100.boo" | sed -n 's/.* \([0-9]*\) sectors,.*/\1/p' | head -n 1)

# Every run at once: each is one process, and callgrind is slow.
for set in $SETS; do timedemo "tour_$set" "$BIN/level.boo" "$ROOT/levels/tour.keys" "$set"; done
timedemo g4 "$T/grid4.boo" "$ROOT/levels/grid_tour.keys"
timedemo gn "$T/gridn.boo" "$ROOT/levels/grid_tour.keys"
timedemo g100 "$T/grid100.boo" "$ROOT/levels/grid_tour.keys"
for size in $SIZES; do
    timedemo "size_${size/x/_}" "$BIN/level.boo" "$ROOT/levels/tour.keys" "" --size "$size" --every "$SIZE_EVERY"
done
callgrind "$T/limit.cg" "$T/limit.out" "$BIN/bench_limit" --frames "$LIMIT_FRAMES" &
for job in $(jobs -p); do wait "$job" || exit 1; done

echo "instructions (valgrind --tool=callgrind, inclusive)      per frame  per pixel"
ran=()
for set in $SETS; do
    collect "tour_$set"
    eval "got=\$S_tour_$set"
    if [ "$got" != "$set" ]; then
        echo "(a) default level, $set span routines: not on this machine (it ran $got)"
        continue
    fi
    ran+=("$set")
    eval "f=\$F_tour_$set p=\$P_tour_$set r=\$R_tour_$set c=\$C_tour_$set"
    echo "(a) default level, levels/tour.keys, $f frames, QUORL_SPANS=$set"
    row "player step (player_idle)" "$p" "$f"
    row "rendering (map_draw)" "$r" "$f"
    row "16-bit conversion (convert16)" "$c" "$f"
done

S_limit=$(inclusive "$T/limit.cg.txt" limit_spans)
C_limit=$(inclusive "$T/limit.cg.txt" limit_convert)
Q_limit=$(inclusive "$T/limit.cg.txt" limit_convert_pairs)
echo "(b) machine limit, bench_limit --frames $LIMIT_FRAMES"
row "texture spans (limit_spans)" "$S_limit" "$LIMIT_FRAMES"
row "16-bit conversion (limit_convert)" "$C_limit" "$LIMIT_FRAMES"
row "  through index pairs (..._pairs)" "$Q_limit" "$LIMIT_FRAMES"

collect g4
collect gn
collect g100
echo "(c) grids 4, $GRID_N ($SECTORS_N sectors) and 100 ($SECTORS_100 sectors), levels/grid_tour.keys, $F_g4 frames, spans=$S_g4"
for g in g4 gn g100; do
    case $g in g4) n=4 ;; gn) n=$GRID_N ;; g100) n=100 ;; esac
    eval "f=\$F_$g p=\$P_$g r=\$R_$g"
    row "grid $n: player step" "$p" "$f"
    row "grid $n: rendering" "$r" "$f"
done

base=
for size in $SIZES; do
    name=size_${size/x/_}
    collect "$name"
    eval "f=\$F_$name r=\$R_$name c=\$C_$name s=\$S_$name"
    [ -n "$base" ] || { base=$size; echo "(d) sizes, levels/tour.keys every ${SIZE_EVERY}th frame ($f frames), spans=$s"; }
    awk -v l="$size" -v r="$r" -v c="$c" -v f="$f" -v p=$((${size%x*} * ${size#*x})) '
        BEGIN { printf "  %-10s rendering %10.0f a frame %6.2f a pixel; conversion %6.2f a pixel\n", l, r / f, r / f / p, c / f / p }'
    eval "SZ_R_$name=\$(awk -v r=\$r -v f=\$f -v p=$((${size%x*} * ${size#*x})) 'BEGIN { print r / f / p }')"
done

echo "summary"
for set in "${ran[@]}"; do
    eval "f=\$F_tour_$set r=\$R_tour_$set c=\$C_tour_$set"
    awk -v set="$set" -v r="$r" -v c="$c" -v f="$f" -v p=$PIXELS -v sl="$S_limit" -v fl="$LIMIT_FRAMES" '
    BEGIN {
        rpp = r / f / p
        if (set == "sse2")
            printf "  %s: rendering per pixel             %6.2f   goal: no worse than 18.82 (before the sets): %s\n", set, rpp, rpp <= 18.82 ? "met" : "NOT met"
        else
            printf "  %s: rendering per pixel             %6.2f   goal <= 10: %s\n", set, rpp, rpp <= 10 ? "met" : "NOT met"
        printf "  %s: conversion per pixel            %6.2f   goal <= 3: %s\n", set, c / f / p, c / f / p <= 3 ? "met" : "NOT met"
        printf "  %s: rendering / machine limit       %6.2f\n", set, rpp / (sl / fl / p)
    }'
done
awk -v p4="$P_g4" -v r4="$R_g4" -v f4="$F_g4" -v pn="$P_gn" -v rn="$R_gn" -v fn="$F_gn" \
    -v p100="$P_g100" -v r100="$R_g100" -v f100="$F_g100" -v n="$GRID_N" '
function verdict(ok) { return ok ? "met" : "NOT met" }
BEGIN {
    rr = (r100 / f100) / (r4 / f4); pr = (p100 / f100) / (p4 / f4)
    printf "  grid 100 / grid 4, rendering          %6.3f   goal <= 1.05: %s\n", rr, verdict(rr <= 1.05)
    printf "  grid 100 / grid 4, player step        %6.3f   goal <= 1.05: %s\n", pr, verdict(pr <= 1.05)
    printf "  grid %d / grid 4, rendering           %6.3f   (player step %.3f)\n", n, (rn / fn) / (r4 / f4), (pn / fn) / (p4 / f4)
}'
first=
for size in $SIZES; do
    name=size_${size/x/_}
    eval "v=\$SZ_R_$name"
    if [ -z "$first" ]; then first=$v; continue; fi
    awk -v s="$size" -v b="$base" -v v="$v" -v f="$first" 'BEGIN {
        q = v / f
        if (s == "1920x1080")
            printf "  rendering per pixel, %s / %s  %6.3f   goal <= 1.1: %s\n", s, b, q, q <= 1.1 ? "met" : "NOT met"
        else
            printf "  rendering per pixel, %s / %s   %6.3f\n", s, b, q
    }'
done
