#!/usr/bin/env bash
# The reference: instructions per pixel of a classic software renderer, the
# 1993 Doom renderer as Debian's chocolate-doom runs it, over freedoom2's demos
# 1 to 3 at full view (screen size 11: a 320 x 200 view, no status bar),
# counted with callgrind like scripts/icount.sh counts ours.
#   scripts/icount_reference.sh
# Needs the Debian packages chocolate-doom, freedoom, valgrind, xvfb (the game
# wants a window; SDL's software renderer keeps the presentation cheap) and
# util-linux's script (with a terminal for its output the game ends after the
# timedemo instead of waiting in a message box); `scripts/deps.sh --bench`
# installs them. Environment: DEMOS (default "1 2 3").
#
# -noblit leaves out the presentation, which the renderer's count does not
# include anyway and which would make the run under callgrind much slower.
# The game's own configuration is replaced by one that sets the full view: a
# fresh configuration has screen size 10, whose view is 288 x 144 above the
# status bar, and counting that as 320 x 200 pixels understates the cost.
#
# Debian's binary carries no symbols, so the renderer's entry is found by its
# shape: the view is drawn by one call a frame to a function whose callees
# include the self-recursive walk of the BSP tree. That function's inclusive
# cost is "rendering"; its callees are listed for checking. Of the others,
# the two costly ones draw the planes (floors and ceilings) and the masked
# things (sprites, the weapon, masked walls), the planes being the dearer in
# every demo; "without sprites" leaves out the cheaper of the two.
set -euo pipefail
DOOM=/usr/games/chocolate-doom
IWAD=/usr/share/games/doom/freedoom2.wad
DEMOS=${DEMOS:-1 2 3}
for f in "$DOOM" "$IWAD"; do
    [ -e "$f" ] || { echo "icount_reference.sh: $f is missing (apt-get install chocolate-doom freedoom)" >&2; exit 1; }
done
for tool in valgrind xvfb-run script; do
    command -v $tool > /dev/null || { echo "icount_reference.sh: $tool is missing" >&2; exit 1; }
done

T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
mkdir -p "$T/home"
printf 'screenblocks 11\ndetaillevel 0\n' > "$T/full.cfg"

# demo N: one timedemo under callgrind, in the background.
demo() {
    HOME=$T/home SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy \
        timeout 1800 xvfb-run -a -s "-screen 0 1024x768x24" \
        script -q -c "valgrind --tool=callgrind --callgrind-out-file=$T/demo$1.cg $DOOM -iwad $IWAD \
            -config $T/full.cfg -timedemo demo$1 -noblit -nosound -nomusic -nosfx -window -geometry 320x200" /dev/null \
        > "$T/log$1" 2>&1 || true
}
for d in $DEMOS; do demo "$d" & done
wait

# edges CG: calls between functions: caller, callee, number of calls, inclusive cost.
edges() {
    awk '
    function id_of(s,   id, rest) {
        if (match(s, /^\([0-9]+\)/)) {
            id = substr(s, RSTART, RLENGTH); rest = substr(s, RLENGTH + 2)
            if (rest != "") name[id] = rest
            return id
        }
        return s
    }
    /^fn=/ { fn = id_of(substr($0, 4)); next }
    /^cfn=/ { cfn = id_of(substr($0, 5)); next }
    /^calls=/ {
        split(substr($0, 7), a, " "); n = a[1]
        getline; split($0, b, " ")
        calls[fn SUBSEP cfn] += n; cost[fn SUBSEP cfn] += b[2]
        next
    }
    END {
        for (k in calls) {
            split(k, p, SUBSEP)
            printf "%s\t%s\t%d\t%.0f\n", name[p[1]], name[p[2]], calls[k], cost[k]
        }
    }' "$1"
}

for d in $DEMOS; do
    [ -s "$T/demo$d.cg" ] || { echo "icount_reference.sh: the callgrind run of demo $d failed:" >&2; tail -n 20 "$T/log$d" >&2; exit 1; }
    edges "$T/demo$d.cg" > "$T/edges$d"
    E=$T/edges$d
    # The self-recursive function entered from outside at the highest cost (the
    # BSP walk; callgrind marks recursion levels with a quote), and its caller.
    walk=$(awk -F'\t' '$2 ~ /\x27[0-9]+$/ && $1 !~ /\x27[0-9]+$/ && $1"\x272" == $2 { print $4 "\t" $1 }' "$E" |
        sort -n -r | head -n 1 | cut -f2)
    [ -n "$walk" ] || { echo "icount_reference.sh: no recursive walk found in demo $d" >&2; exit 1; }
    line=$(awk -F'\t' -v w="$walk" '$2 == w' "$E" | sort -t$'\t' -k4 -n -r | head -n 1)
    view=$(echo "$line" | cut -f1)
    frames=$(echo "$line" | cut -f3)
    incl=$(awk -F'\t' -v v="$view" '$2 == v { s += $4 } END { printf "%.0f", s }' "$E")
    # The cheaper of the two costliest callees besides the walk: the masked things.
    masked=$(awk -F'\t' -v v="$view" -v w="$walk" '$1 == v && $2 != w { print $4 }' "$E" | sort -n -r | sed -n 2p)
    echo "demo $d: $(grep -a '^timed' "$T/log$d" | tr -d '\r' | head -n 1)"
    echo "  renderer entry $view: called $frames times, callees:"
    awk -F'\t' -v v="$view" '$1 == v { printf "    %-40s calls %7d  inclusive %14.0f\n", $2, $3, $4 }' "$E" |
        sort -k5 -n -r
    awk -v c="$incl" -v m="${masked:-0}" -v f="$frames" 'BEGIN {
        printf "  rendering: %.0f instructions per frame, %.2f per pixel of the 320 x 200 view, %.2f without sprites\n",
            c / f, c / f / 64000, (c - m) / f / 64000 }'
    echo "$incl ${masked:-0} $frames" >> "$T/sum"
done
awk -v demos="$DEMOS" '{ c += $1; m += $2; f += $3 } END {
    printf "rendering over demos %s (%d frames): %.0f instructions per frame, %.2f per pixel of the 320 x 200 view, %.2f without sprites\n",
        demos, f, c / f, c / f / 64000, (c - m) / f / 64000 }' "$T/sum"
