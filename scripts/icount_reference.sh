#!/usr/bin/env bash
# The reference: instructions per pixel of a classic software renderer, the
# 1993 Doom renderer as Debian's chocolate-doom runs it, over freedoom2's first
# demo (320 x 200 frame, 320 x 168 view above the status bar), counted with
# callgrind like scripts/icount.sh counts ours.
#   scripts/icount_reference.sh
# Needs the Debian packages chocolate-doom, freedoom, valgrind, xvfb (the game
# wants a window; SDL's software renderer keeps the presentation cheap) and
# util-linux's script (with a terminal for its output the game ends after the
# timedemo instead of waiting in a message box).
#
# Debian's binary carries no symbols, so the renderer's entry is found by its
# shape: the view is drawn by one call a frame to a function whose callees
# include the self-recursive walk of the BSP tree. That function's inclusive
# cost is "rendering"; its callees are listed for checking.
set -euo pipefail
DOOM=/usr/games/chocolate-doom
IWAD=/usr/share/games/doom/freedoom2.wad
for f in "$DOOM" "$IWAD"; do
    [ -e "$f" ] || { echo "icount_reference.sh: $f is missing (apt-get install chocolate-doom freedoom)" >&2; exit 1; }
done
for tool in valgrind xvfb-run script; do
    command -v $tool > /dev/null || { echo "icount_reference.sh: $tool is missing" >&2; exit 1; }
done

T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
mkdir -p "$T/home"
HOME=$T/home SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy \
    timeout 900 xvfb-run -a -s "-screen 0 1024x768x24" \
    script -q -c "valgrind --tool=callgrind --callgrind-out-file=$T/doom.cg $DOOM -iwad $IWAD \
        -timedemo demo1 -nosound -nomusic -nosfx -window -geometry 320x200" /dev/null \
    > "$T/log" 2>&1 || true
[ -s "$T/doom.cg" ] || { echo "icount_reference.sh: the callgrind run failed:" >&2; tail -n 20 "$T/log" >&2; exit 1; }
grep -a '^timed' "$T/log" | tr -d '\r' || true

# Calls between functions: caller, callee, number of calls, inclusive cost.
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
}' "$T/doom.cg" > "$T/edges"

# The self-recursive function entered from outside at the highest cost (the
# BSP walk; callgrind marks recursion levels with a quote), and its caller.
walk=$(awk -F'\t' '$2 ~ /\x27[0-9]+$/ && $1 !~ /\x27[0-9]+$/ && $1"\x272" == $2 { print $4 "\t" $1 }' "$T/edges" |
    sort -n -r | head -n 1 | cut -f2)
[ -n "$walk" ] || { echo "icount_reference.sh: no recursive walk found" >&2; exit 1; }
line=$(awk -F'\t' -v w="$walk" '$2 == w' "$T/edges" | sort -t$'\t' -k4 -n -r | head -n 1)
view=$(echo "$line" | cut -f1)
frames=$(echo "$line" | cut -f3)
incl=$(awk -F'\t' -v v="$view" '$2 == v { s += $4 } END { printf "%.0f", s }' "$T/edges")
echo "renderer entry $view: called $frames times, callees:"
awk -F'\t' -v v="$view" '$1 == v { printf "  %-40s calls %7d  inclusive %14.0f\n", $2, $3, $4 }' "$T/edges" |
    sort -k5 -n -r
awk -v c="$incl" -v f="$frames" 'BEGIN {
    printf "rendering: %.0f instructions per frame, %.2f per pixel of the 320 x 200 frame, %.2f per pixel of the 320 x 168 view\n",
        c / f, c / f / 64000, c / f / 53760 }'
