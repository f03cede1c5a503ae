#!/usr/bin/env bash
# Checksums of everything the tools make from this tree's level sources: the
# compiled default level and grids, and every frame quorl-shot draws of the
# default level's tour and of the grid tour. Run it with the programs of two
# builds (of two commits, say) and compare the lists: a change meant to keep
# every output byte shows no difference.
#   scripts/output_sums.sh BIN_DIR > SUMS
# BIN_DIR holds quorl-level and quorl-shot; the sources are read from this
# tree, so both runs compile and play the same inputs. Environment: GRIDS
# (default "1 4 8 58 100") the grid sizes.
#   e.g. (builds of two commits in /tmp/a and /tmp/b):
#   diff <(scripts/output_sums.sh /tmp/a/build/bin) <(scripts/output_sums.sh /tmp/b/build/bin)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=$(cd "${1:?usage: scripts/output_sums.sh BIN_DIR}" && pwd)
GRIDS=${GRIDS:-1 4 8 58 100}
for tool in quorl-level quorl-shot; do
    [ -x "$BIN/$tool" ] || { echo "output_sums.sh: no $BIN/$tool" >&2; exit 1; }
done

T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
cd "$T"
"$BIN/quorl-level" build "$ROOT/levels/default.json" -o default.boo
"$BIN/quorl-shot" default.boo --out start.png
"$BIN/quorl-shot" default.boo --play "$ROOT/levels/tour.keys" --every 1 --out-dir tour --out tour.png > tour.pose
for n in $GRIDS; do
    "$BIN/quorl-level" grid "$n" -o "grid$n.boo"
    "$BIN/quorl-shot" "grid$n.boo" --play "$ROOT/levels/grid_tour.keys" --every 1 --out-dir "grid$n" \
        --out "grid$n.png" > "grid$n.pose"
done
find . -type f | LC_ALL=C sort | xargs sha256sum
