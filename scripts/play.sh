#!/usr/bin/env bash
# make play LEVEL=my.json: builds the level source into my.boo beside it and
# opens that in the viewer, which loads it again whenever it changes. When
# quorl-level can watch a source (build --watch), it runs beside the viewer
# and rebuilds the level at every save; otherwise rebuild by hand with the
# command printed below, and the viewer shows the result.
#
#   play.sh <bin dir> <level source or level file>
set -u

BIN=${1:?usage: play.sh <bin dir> <level>}
LEVEL=${2:-}
if [ -z "$LEVEL" ]; then
  echo "usage: make play LEVEL=my.json (a level source; a .boo level file is opened as it is)" >&2
  exit 2
fi
[ -e "$LEVEL" ] || { echo "play: $LEVEL: no such file" >&2; exit 1; }

case "$LEVEL" in
  *.boo) exec "$BIN/quorl" "$LEVEL" ;;
  *.json) OUT=${LEVEL%.json}.boo ;;
  *) OUT=$LEVEL.boo ;;
esac

"$BIN/quorl-level" build "$LEVEL" -o "$OUT" || exit 1

WATCHER=""; VIEWER=""
# Whatever ends this script (the viewer's end, Ctrl+C, a kill) ends the
# compiler and the viewer with it.
trap 'kill $WATCHER $VIEWER 2>/dev/null' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
if "$BIN/quorl-level" --help 2>&1 | grep -q -- '--watch'; then
  "$BIN/quorl-level" build "$LEVEL" -o "$OUT" --watch &
  WATCHER=$!
  echo "play: rebuilding $OUT whenever $LEVEL changes; the viewer shows each new build"
else
  echo "play: after editing, run: $BIN/quorl-level build $LEVEL -o $OUT (the viewer shows the new build)"
fi

# In the background, so that a signal to this script is seen at once.
"$BIN/quorl" "$OUT" &
VIEWER=$!
wait "$VIEWER"
status=$?
VIEWER=""
exit $status
