#!/usr/bin/env bash
# The default level can be walked as it is meant to be: scripted play with
# quorl-shot from chosen start positions climbs the stairs, slides down the
# steep slope, needs a crouch for the crawl space and a jump for the ledge.
#
#   quorl_level_play.sh <bin dir> <source dir>
set -u

BIN=${1:?usage: quorl_level_play.sh <bin dir> <source dir>}
SRC=${2:?usage: quorl_level_play.sh <bin dir> <source dir>}
for t in quorl-level quorl-shot; do
  [ -x "$BIN/$t" ] || { echo "FAIL: $BIN/$t is missing; build it first"; exit 1; }
done
TMP=$(mktemp -d /tmp/quorl-level-play-XXXXXX)
trap 'rm -rf "$TMP"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# play NAME X Y KEYS CONDITION: starts at (X, Y) facing north (turning a
# quarter takes 524 ticks), holds the keys, and tests the final pose with an
# awk CONDITION over x, y, z and cluster.
play() {
  local name=$1 x=$2 y=$3 keys=$4 cond=$5
  sed "s/\"start\": \[[^]]*\]/\"start\": [$x, $y]/" "$SRC/levels/default.json" >"$TMP/$name.json"
  grep -q "\"start\": \[$x, $y\]" "$TMP/$name.json" || fail "$name: could not move the start"
  "$BIN/quorl-level" build "$TMP/$name.json" -o "$TMP/$name.boo" || fail "$name: build"
  printf "$keys" >"$TMP/$name.keys"
  local pose
  pose=$("$BIN/quorl-shot" "$TMP/$name.boo" --play "$TMP/$name.keys" | tail -n 1) || fail "$name: play"
  echo "$pose" | awk -v name="$name" '
    { split($1, e, /[=,]/); x = e[2]; y = e[3]; z = e[4]; split($4, c, "="); cluster = c[2]
      if (!('"$cond"')) { print "FAIL: " name ": " $0; exit 1 } }' || exit 1
}

# Up the eight steps to the landing, 320 higher.
play stairs 5500 1200 "0 forward\n2200 none\n2300 none\n" 'y > 3400 && z > 560 && cluster == 2'
# Walking into the steep slope slides back; from the north hall it slides down into the court.
play slope-up 3500 4000 "0 forward\n1500 none\n1600 none\n" 'y < 4600 && z < 300 && cluster == 1'
play slide 3500 5300 "0 left\n1047 forward\n1300 none\n2500 none\n" 'y < 4500 && z < 300 && cluster == 1'
# Standing, the crawl space stops the player; crouched, it leads to the vault.
play crawl-standing 500 3800 "0 left\n524 forward\n1500 none\n1600 none\n" 'x > 0 && cluster == 4'
play crawl-crouched 500 3800 "0 left\n524 forward+crouch\n2800 none\n2900 none\n" 'x < -800 && cluster == 5'
# The ledge, 190 high, stops a walk and takes a jump.
play ledge-walk 3800 1500 "0 right\n524 forward\n1300 none\n1400 none\n" 'x < 4200 && z < 300'
play ledge-jump 3800 1500 "0 right\n524 forward\n1000 forward+jump\n1020 forward\n1600 none\n1700 none\n" 'x > 4200 && z > 430'
# Down the gentle ramp and on into the south hall: around the loop.
play ramp 500 4000 "0 left\n1047 forward\n3800 none\n3900 none\n" 'y < 1000 && z < 260 && cluster == 0'
echo "PASS"
