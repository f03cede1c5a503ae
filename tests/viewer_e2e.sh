#!/usr/bin/env bash
# The viewer in a real window on a virtual X display: it shows the default
# level as quorl-shot renders it, the up arrow moves the player, Escape and the
# close box end it with status 0, and a missing or corrupt level.boo gives
# exactly "xyu!\n" and status 255 without opening a window.
#
#   viewer_e2e.sh <bin dir> <source dir>
set -u

BIN=${1:?usage: viewer_e2e.sh <bin dir> <source dir>}
SRC=${2:?usage: viewer_e2e.sh <bin dir> <source dir>}
BIN=$(cd "$BIN" && pwd)
SRC=$(cd "$SRC" && pwd)

need=(Xvfb openbox xdotool wmctrl xwininfo import convert compare identify)
for t in "${need[@]}"; do
  if ! command -v "$t" >/dev/null 2>&1; then
    echo "SKIP: $t is not installed (the end-to-end test needs: ${need[*]})"
    exit 0
  fi
done

fail() { echo "FAIL: $*"; exit 1; }
for f in quorl quorl-shot level.boo; do
  [ -e "$BIN/$f" ] || fail "$BIN/$f is missing; build everything first"
done

TMP=$(mktemp -d /tmp/quorl-e2e-XXXXXX)
XVFB_PID=""; WM_PID=""; VIEWER_PID=""
cleanup() {
  for p in $VIEWER_PID $WM_PID $XVFB_PID; do
    kill "$p" 2>/dev/null
  done
  sleep 0.2
  for p in $VIEWER_PID $WM_PID $XVFB_PID; do
    kill -9 "$p" 2>/dev/null
  done
  rm -rf "$TMP"
}
trap cleanup EXIT
trap 'exit 2' INT TERM

# The sanitizer build: system libraries keep some memory to the end, and the
# software renderer keeps the GL drivers (loaded and unloaded again, so their
# leftovers cannot be told apart) out of the process.
if grep -qa __asan_init "$BIN/quorl"; then
  export LSAN_OPTIONS="suppressions=$SRC/tests/viewer_e2e.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
  SLOW=3
else
  SLOW=1
fi

# Waits up to $2 seconds for process $1 to end; sets RC to its status.
wait_exit() {
  local pid=$1 limit=$(( $2 * 10 )) i=0
  while kill -0 "$pid" 2>/dev/null; do
    i=$((i + 1))
    if [ $i -gt $limit ]; then
      kill -9 "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
      RC="timeout"
      return
    fi
    sleep 0.1
  done
  wait "$pid"
  RC=$?
}

# ---- a level that does not load: no display is even opened ----------------
expected="$TMP/expected"
printf 'xyu!\n' > "$expected"
no_level() {  # $1: what, $2: directory holding the viewer copy
  local out="$TMP/out" rc
  # A display that does not exist: any attempt at a window would fail with
  # another message and status.
  DISPLAY=:4095 timeout $((20 * SLOW)) "$2/quorl" > "$out" 2> "$TMP/err"
  rc=$?
  [ $rc -eq 255 ] || { cat "$TMP/err"; fail "$1: status $rc, expected 255"; }
  cmp -s "$out" "$expected" || fail "$1: printed '$(od -c "$out" | head -3)', expected exactly xyu!\\n"
  echo "ok: $1 prints xyu! and exits 255 without a window"
}
mkdir -p "$TMP/missing" "$TMP/truncated" "$TMP/garbage"
for d in missing truncated garbage; do cp "$BIN/quorl" "$TMP/$d/"; done
no_level "missing level.boo" "$TMP/missing"
head -c $(( $(stat -c %s "$BIN/level.boo") / 2 )) "$BIN/level.boo" > "$TMP/truncated/level.boo"
no_level "truncated level.boo" "$TMP/truncated"
head -c 4096 /dev/urandom > "$TMP/garbage/level.boo"
no_level "garbage level.boo" "$TMP/garbage"

# ---- no desktop at all: a message, not a viewer nobody can see -------------
DISPLAY=:4095 WAYLAND_DISPLAY=quorl-none timeout $((20 * SLOW)) "$BIN/quorl" > "$TMP/out" 2> "$TMP/err"
rc=$?
[ $rc -ne 0 ] && [ $rc -ne 124 ] || fail "without a display: status $rc"
grep -q "quorl: cannot open the display" "$TMP/err" || fail "without a display: no message ($(cat "$TMP/err"))"
echo "ok: without a display the viewer says so and exits $rc"

# ---- the virtual display with a window manager -----------------------------
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$TMP/display" > "$TMP/xvfb.log" 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$TMP/display" ] && break; sleep 0.1; done
[ -s "$TMP/display" ] || fail "Xvfb did not start: $(cat "$TMP/xvfb.log")"
export DISPLAY=":$(head -1 "$TMP/display")"
openbox > "$TMP/wm.log" 2>&1 &
WM_PID=$!
for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
wmctrl -m >/dev/null 2>&1 || fail "openbox did not start"

# Starts the viewer and waits for its window; sets WIN.
start_viewer() {
  (cd "$TMP" && exec "$BIN/quorl" > "$TMP/viewer.out" 2> "$TMP/viewer.err") &
  VIEWER_PID=$!
  WIN=""
  for _ in $(seq $((200 * SLOW))); do
    WIN=$(xdotool search --onlyvisible --name '^beQuorl$' 2>/dev/null | head -1)
    [ -n "$WIN" ] && break
    kill -0 "$VIEWER_PID" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$WIN" ] || { cat "$TMP/viewer.err"; fail "no window beQuorl appeared"; }
}

# The window's content at one screen pixel per frame pixel: the window is the
# 321 x 241 content blown up by a whole factor; the frame is its top-left
# 320 x 240.
grab() {  # $1: output png
  import -window "$WIN" "$TMP/grab.png" || fail "screenshot failed"
  local w h
  read -r w h < <(identify -format '%w %h\n' "$TMP/grab.png")
  [ $((w % 321)) -eq 0 ] && [ $((h % 241)) -eq 0 ] && [ $((w / 321)) -eq $((h / 241)) ] ||
    fail "window content is ${w}x${h}, not 321x241 times a whole factor"
  convert "$TMP/grab.png" -sample '321x241!' -crop 320x240+0+0 +repage "$1"
}
# Pixels that differ by more than the 5-6-5 screen's rounding.
differ() { compare -metric AE -fuzz 3% "$1" "$2" null: 2>&1 | cut -d' ' -f1; }

"$BIN/quorl-shot" "$BIN/level.boo" --out "$TMP/ref.png" > /dev/null || fail "quorl-shot failed"

# ---- the picture, a walk, and Escape ---------------------------------------
start_viewer
# The player settles at the start within a second or so; a loaded machine may
# take longer to get there, so look again for a while.
for _ in $(seq $((30 * SLOW))); do
  sleep 0.5
  grab "$TMP/rest.png"
  n=$(differ "$TMP/rest.png" "$TMP/ref.png")
  [ "$n" = 0 ] && break
done
[ "$n" = 0 ] || fail "the window differs from quorl-shot's start frame in $n pixels"
echo "ok: the window shows the start frame"

xdotool windowactivate --sync "$WIN" >/dev/null 2>&1 || xdotool windowfocus --sync "$WIN"
xdotool keydown Up
sleep 1
xdotool keyup Up
sleep 0.5
grab "$TMP/walked.png"
n=$(differ "$TMP/rest.png" "$TMP/walked.png")
[ "$n" -gt 7680 ] || fail "holding the up arrow changed only $n pixels"
echo "ok: the up arrow moves the player ($n pixels changed)"

kill -0 "$VIEWER_PID" 2>/dev/null || fail "the viewer ended before Escape"
xdotool key Escape
wait_exit "$VIEWER_PID" $((10 * SLOW))
VIEWER_PID=""
[ "$RC" = 0 ] || { cat "$TMP/viewer.err"; fail "after Escape: status $RC, expected 0"; }
echo "ok: Escape ends the viewer with status 0"

# ---- the close box ---------------------------------------------------------
start_viewer
sleep $((1 * SLOW))
kill -0 "$VIEWER_PID" 2>/dev/null || fail "the viewer ended before the close box"
wmctrl -c beQuorl || fail "wmctrl could not close the window"
wait_exit "$VIEWER_PID" $((10 * SLOW))
VIEWER_PID=""
[ "$RC" = 0 ] || { cat "$TMP/viewer.err"; fail "after the close box: status $RC, expected 0"; }
echo "ok: the close box ends the viewer with status 0"
echo "PASS"
