# Helpers for driving the viewer in a real window on a virtual X display, for
# end-to-end test scripts (sourced; the script sets TMP, a scratch folder, and
# SRC, the source tree, and defines fail MESSAGE, which must not return).
#
#   x11_require            exits 0 with SKIP when a needed X tool is missing
#   x11_sanitizer BINARY   sanitizer build: LSan suppressions, software rendering, SLOW=3
#   x11_start              Xvfb on a free display (-displayfd) with openbox; exports DISPLAY
#   x11_open DIR CMD...    starts CMD in DIR and waits for its window; sets VIEWER_PID, WIN
#   x11_settled REF OUT    waits until the window shows REF exactly; OUT holds the last grab
#   x11_grab OUT           the window's frame, one pixel per frame pixel
#   x11_differ A B         pixels that differ by more than the 5-6-5 rounding
#   x11_quit               Escape, then waits for status 0
#   wait_exit PID SECONDS  sets RC to the status, or "timeout"
#   x11_cleanup            ends what x11_start and x11_open started

X11_NEEDS=(Xvfb openbox xdotool wmctrl xwininfo import convert compare identify)
XVFB_PID=""; WM_PID=""; VIEWER_PID=""; WIN=""
SLOW=1

x11_require() {
  local t
  for t in "${X11_NEEDS[@]}"; do
    if ! command -v "$t" >/dev/null 2>&1; then
      echo "SKIP: $t is not installed (the end-to-end test needs: ${X11_NEEDS[*]})"
      exit 0
    fi
  done
}

# The sanitizer build: system libraries keep some memory to the end, and the
# software renderer keeps the GL drivers (loaded and unloaded again, so their
# leftovers cannot be told apart) out of the process.
x11_sanitizer() {
  if grep -qa __asan_init "$1"; then
    export LSAN_OPTIONS="suppressions=$SRC/tests/viewer_e2e.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
    export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
    SLOW=3
  fi
}

x11_cleanup() {
  local p
  for p in $VIEWER_PID $WM_PID $XVFB_PID; do
    kill "$p" 2>/dev/null
  done
  sleep 0.2
  for p in $VIEWER_PID $WM_PID $XVFB_PID; do
    kill -9 "$p" 2>/dev/null
  done
  VIEWER_PID=""; WM_PID=""; XVFB_PID=""
}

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

x11_start() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$TMP/display" > "$TMP/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do [ -s "$TMP/display" ] && break; sleep 0.1; done
  [ -s "$TMP/display" ] || fail "Xvfb did not start: $(cat "$TMP/xvfb.log")"
  export DISPLAY=":$(head -1 "$TMP/display")"
  openbox > "$TMP/wm.log" 2>&1 &
  WM_PID=$!
  for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
  wmctrl -m >/dev/null 2>&1 || fail "openbox did not start"
}

x11_open() {
  local dir=$1
  shift
  (cd "$dir" && exec "$@" > "$TMP/viewer.out" 2> "$TMP/viewer.err") &
  VIEWER_PID=$!
  WIN=""
  for _ in $(seq $((200 * SLOW))); do
    WIN=$(xdotool search --onlyvisible --name '^beQuorl$' 2>/dev/null | head -1)
    [ -n "$WIN" ] && break
    kill -0 "$VIEWER_PID" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$WIN" ] || { cat "$TMP/viewer.err"; fail "no window beQuorl appeared ($*)"; }
}

# The window's content at one screen pixel per frame pixel: the window is the
# 321 x 241 content blown up by a whole factor; the frame is its top-left
# 320 x 240.
x11_grab() {
  import -window "$WIN" "$TMP/grab.png" || fail "screenshot failed"
  local w h
  read -r w h < <(identify -format '%w %h\n' "$TMP/grab.png")
  [ $((w % 321)) -eq 0 ] && [ $((h % 241)) -eq 0 ] && [ $((w / 321)) -eq $((h / 241)) ] ||
    fail "window content is ${w}x${h}, not 321x241 times a whole factor"
  convert "$TMP/grab.png" -sample '321x241!' -crop 320x240+0+0 +repage "$1"
}

x11_differ() { compare -metric AE -fuzz 3% "$1" "$2" null: 2>&1 | cut -d' ' -f1; }

# The player settles at the start within a second or so; a loaded machine may
# take longer to get there, so look again for a while. Sets N to the pixels
# that still differ.
x11_settled() {
  for _ in $(seq $((30 * SLOW))); do
    sleep 0.5
    x11_grab "$2"
    N=$(x11_differ "$2" "$1")
    [ "$N" = 0 ] && return 0
  done
  return 1
}

x11_quit() {
  kill -0 "$VIEWER_PID" 2>/dev/null || fail "the viewer ended before Escape"
  xdotool windowactivate --sync "$WIN" >/dev/null 2>&1 || xdotool windowfocus --sync "$WIN"
  xdotool key Escape
  wait_exit "$VIEWER_PID" $((10 * SLOW))
  VIEWER_PID=""
  [ "$RC" = 0 ] || { cat "$TMP/viewer.err"; fail "after Escape: status $RC, expected 0"; }
}
