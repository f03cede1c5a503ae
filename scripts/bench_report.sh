#!/usr/bin/env bash
# Every performance figure in one run: builds the optimised configuration,
# then prints
#   1. the timedemo of the default level and of the ~10 000-sector grid, wall
#      clock, interleaved A B A B so that a change in the machine's load hits
#      both alike (the middle run of each is the figure), and in the same
#      rounds the classic 1993 renderer's timedemo (chocolate-doom, freedoom2
#      demos 1 to 3 at full view, 320 x 200): its rendering time is the run
#      with -noblit less the run with -nodraw; both in ns per pixel and their
#      ratio (skipped when chocolate-doom or freedoom is not installed); and
#      the default level's timedemo at larger frames (quorl-shot --size) in the
#      same rounds: frames per second and ns per pixel;
#   2. the machine's limit in ns per pixel (bench_limit);
#   3. heap allocations per frame (bench_alloc);
#   4. peak resident memory of quorl-shot on both levels;
#   5. instruction counts with callgrind (scripts/icount.sh), with the goals.
#   scripts/bench_report.sh [BUILD_DIR]    (default build-bench)
# Environment: ROUNDS (default 3) timedemo rounds; NO_ICOUNT=1 skips step 5;
# SETS (default "sse2 avx2") the span routine sets timed and counted; SIZES
# (default "1280x960 1920x1080") the larger frames timed.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
BIN=$BUILD/bin
ROUNDS=${ROUNDS:-3}
GRID_N=${GRID_N:-58}

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQUORL_TESTS=OFF -DQUORL_BENCH=ON > /dev/null
cmake --build "$BUILD" -j "$(nproc)" > /dev/null
for f in quorl-shot quorl-level bench_limit bench_alloc level.boo; do
    [ -e "$BIN/$f" ] || { echo "bench_report.sh: $BIN/$f was not built (is Google Benchmark installed?)" >&2; exit 1; }
done

T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
SETS=${SETS:-sse2 avx2}
SIZES=${SIZES:-1280x960 1920x1080}

# The classic renderer, when it is there: one timedemo's realtics (1/35 s).
DOOM=/usr/games/chocolate-doom
IWAD=/usr/share/games/doom/freedoom2.wad
classic=
if [ -x "$DOOM" ] && [ -e "$IWAD" ] && command -v xvfb-run > /dev/null && command -v script > /dev/null; then
    classic=1
    mkdir -p "$T/home"
    printf 'screenblocks 11\ndetaillevel 0\n' > "$T/full.cfg"
fi
# doom_tics DEMO MODE: "GAMETICS REALTICS" of demo DEMO run with -MODE.
doom_tics() {
    HOME=$T/home SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy \
        timeout 600 xvfb-run -a -s "-screen 0 1024x768x24" \
        script -q -c "$DOOM -iwad $IWAD -config $T/full.cfg -timedemo demo$1 -nosound -nomusic -nosfx \
            -window -geometry 320x200 -$2" /dev/null 2>&1 |
        tr -d '\r' | sed -n 's/^timed \([0-9]*\) gametics in \([0-9]*\) realtics.*/\1 \2/p' | head -n 1
}
# classic_round R: the classic renderer's ns per view pixel over demos 1 to 3.
classic_round() {
    local d g n b
    for d in 1 2 3; do
        b=$(doom_tics $d noblit)
        n=$(doom_tics $d nodraw)
        [ -n "$b" ] && [ -n "$n" ] || { echo "bench_report.sh: chocolate-doom's timedemo of demo $d failed" >&2; exit 1; }
        echo "$b $n"
    done | awk '{ frames += $1; tics += $2 - $4 }
        END { printf "%.3f %d %d\n", tics / 35 * 1e9 / (frames * 64000), tics, frames }' > "$T/c$1"
}
"$BIN/quorl-level" grid "$GRID_N" -o "$T/grid.boo"
SECTORS=$("$BIN/quorl-level" check "$T/grid.boo" | sed -n 's/.* \([0-9]*\) sectors,.*/\1/p' | head -n 1)

echo "== machine: $(nproc) cores, $(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -n 1)"
echo
echo "== 1. timedemo, wall clock, $ROUNDS rounds interleaved (default level, grid $GRID_N of $SECTORS sectors)"
for ((r = 1; r <= ROUNDS; r++)); do
    "$BIN/quorl-shot" "$BIN/level.boo" --play "$ROOT/levels/tour.keys" --timedemo > "$T/a$r"
    [ -n "$classic" ] && classic_round $r
    for set in $SETS; do
        QUORL_SPANS=$set "$BIN/quorl-shot" "$BIN/level.boo" --play "$ROOT/levels/tour.keys" --timedemo > "$T/s$set$r"
    done
    "$BIN/quorl-shot" "$T/grid.boo" --play "$ROOT/levels/grid_tour.keys" --timedemo > "$T/b$r"
    for size in $SIZES; do
        "$BIN/quorl-shot" "$BIN/level.boo" --play "$ROOT/levels/tour.keys" --timedemo --size "$size" > "$T/z$size-$r"
    done
done
# middle NAME PREFIX: the run with the middle ns/frame of rounds PREFIX1..N.
middle() {
    for ((r = 1; r <= ROUNDS; r++)); do
        echo "$(sed -n 's/^ns\/frame=\([0-9]*\).*/\1/p' "$T/$1$r") $r"
    done | sort -n | sed -n "$(((ROUNDS + 1) / 2))p" | cut -d' ' -f2
}
ma=$(middle a)
mb=$(middle b)
for ((r = 1; r <= ROUNDS; r++)); do
    echo "  round $r  default: $(sed -n 2p "$T/a$r")"
    echo "  round $r  grid:    $(sed -n 2p "$T/b$r")"
done
echo "  default level (middle round $ma):"
sed -n '1,3s/^/    /p' "$T/a$ma"
echo "  grid $GRID_N (middle round $mb):"
sed -n '1,3s/^/    /p' "$T/b$mb"
# Each round's ratio, and the middle one of them.
for ((r = 1; r <= ROUNDS; r++)); do
    sed -n 's/.*player=\([0-9]*\) map_draw=\([0-9]*\).*/\1 \2/p' "$T/a$r" "$T/b$r" | tr '\n' ' '
    echo
done | awk '{ ratio[NR] = ($3 + $4) / ($1 + $2) }
    END { n = asort_ratio(); printf "  grid / default, player step + rendering per frame, each round:";
          for (i = 1; i <= NR; i++) printf " %.2f", ratio[i]; printf "; middle %.2f\n", sorted[int((NR + 1) / 2)] }
    function asort_ratio(   i, j, t) {
        for (i = 1; i <= NR; i++) sorted[i] = ratio[i]
        for (i = 1; i <= NR; i++) for (j = i + 1; j <= NR; j++)
            if (sorted[j] < sorted[i]) { t = sorted[i]; sorted[i] = sorted[j]; sorted[j] = t }
        return NR }'

# The rendering time per pixel of each set of span routines, and against the
# classic renderer's, round by round; the middle round is the figure.
for set in $SETS; do
    got=$(sed -n 's/^frames=.* spans=\([a-z0-9]*\).*/\1/p' "$T/s${set}1")
    if [ "$got" != "$set" ]; then
        echo "  $set span routines: not on this machine"
        continue
    fi
    for ((r = 1; r <= ROUNDS; r++)); do
        ours=$(sed -n 's/^ns\/pixel=.* map_draw=\([0-9.]*\).*/\1/p' "$T/s$set$r")
        if [ -n "$classic" ]; then echo "$ours $(cut -d' ' -f1 "$T/c$r")"; else echo "$ours 0"; fi
    done | awk -v set="$set" -v classic="$classic" '
        { ours[NR] = $1; ref[NR] = $2; ratio[NR] = $2 > 0 ? $1 / $2 : 0 }
        END {
            n = NR; for (i = 1; i <= n; i++) s[i] = ratio[i]
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (s[j] < s[i]) { t = s[i]; s[i] = s[j]; s[j] = t }
            printf "  rendering, %s spans, ns per pixel each round:", set
            for (i = 1; i <= n; i++) printf " %.3f", ours[i]
            printf "\n"
            if (classic) {
                printf "  classic renderer (chocolate-doom, demos 1-3, -noblit less -nodraw), ns per view pixel:"
                for (i = 1; i <= n; i++) printf " %.3f", ref[i]
                printf "\n  %s spans / classic renderer, time per pixel, each round:", set
                for (i = 1; i <= n; i++) printf " %.2f", ratio[i]
                printf "; middle %.2f\n", s[int((n + 1) / 2)]
            }
        }'
done
[ -n "$classic" ] || echo "  (the classic renderer's timedemo needs chocolate-doom and freedoom: scripts/deps.sh --bench)"
for size in $SIZES; do
    m=$(middle "z$size-")
    echo "  default level at $size (middle round $m; rendering plus conversion: $(
        sed -n 's/^ns\/frame=[0-9]* player=[0-9]* map_draw=\([0-9]*\) convert=\([0-9]*\)$/\1 \2/p' "$T/z$size-$m" |
            awk '{ printf "%.0f frames/s", 1e9 / ($1 + $2) }')):"
    sed -n '1,3s/^/    /p' "$T/z$size-$m"
done
echo "  final lines (the same in every round and size):"
for ((r = 1; r <= ROUNDS; r++)); do
    tail -n 1 "$T/a$r"
    tail -n 1 "$T/b$r"
    for size in $SIZES; do tail -n 1 "$T/z$size-$r"; done
done | sort | uniq -c | sed 's/^/   /'

echo
echo "== 2. machine limit (bench_limit), time per pixel"
"$BIN/bench_limit" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null |
    grep -E '_median' | sed 's/^/  /'
echo "  the renderer in the same units (bench_frame, default level):"
if [ -x "$BIN/bench_frame" ]; then
    "$BIN/bench_frame" --benchmark_filter='default level' 2>/dev/null | grep '^frame/' |
        sed 's/^/  /'
fi

echo
echo "== 3. heap allocations per frame (bench_alloc)"
"$BIN/bench_alloc" 2>/dev/null | grep '^BM_' |
    awk '{ label = $NF; a = $0; sub(/.*allocs_per_frame=/, "", a); sub(/ .*/, "", a);
           b = $0; sub(/.*bytes_per_frame=/, "", b); sub(/ .*/, "", b);
           printf "  %-22s %-22s allocs/frame %-4s bytes/frame %s\n", $1, (label ~ /=/ ? "" : label), a, b }'

echo
echo "== 4. peak resident memory of quorl-shot (timedemo)"
for l in default grid; do
    if [ $l = default ]; then args=("$BIN/level.boo" --play "$ROOT/levels/tour.keys"); else
        args=("$T/grid.boo" --play "$ROOT/levels/grid_tour.keys"); fi
    kib=$("$BIN/bench_alloc" --peak-rss "$BIN/quorl-shot" "${args[@]}" --timedemo |
        sed -n 's/^peak_rss_kib=//p')
    size=$(stat -c %s "${args[0]}")
    printf "  %-8s level file %6d KiB   peak resident %6d KiB\n" $l $((size / 1024)) "$kib"
done

if [ -z "${NO_ICOUNT:-}" ]; then
    echo
    echo "== 5. instruction counts (scripts/icount.sh)"
    GRID_N=$GRID_N SETS=$SETS bash "$ROOT/scripts/icount.sh" "$BUILD" | sed 's/^/  /'
fi
