# Helpers for driving the viewer in a real window on a virtual X display, for
# end-to-end test scripts. Sourced; the script first sets TMP (a scratch
# folder), SRC (the source tree) and defines fail MESSAGE, which must not
# return (and may show $TMP/viewer.err, where the viewer's standard error goes).
#
#   x11_require            exits 0 with SKIP when a needed X tool is missing
#   x11_sanitizer BINARY   a sanitizer build: its options, software rendering, SLOW;
#                          the machine's pace now (PACE) and from both the waits' LIMIT
#   wait_for SECONDS CMD   polls CMD until it succeeds; fails after SECONDS
#   wait_exit PID SECONDS  waits for PID to end; sets RC to its status or "timeout"
#   start_x                Xvfb on a free display (-displayfd) and openbox; exports DISPLAY
#   xdo ARGS...            xdotool, its complaints kept in $TMP/xdo.log (shown by x11_xdo_log)
#   focus_viewer           gives the viewer's window the keyboard focus, or fails
#   start_viewer_in DIR CMD...  starts CMD in DIR and waits for its window; sets VIEWER_PID, WIN
#   grab OUT               the window's frame, one pixel per frame pixel (the
#                          frame is FRAME_W x FRAME_H, 320 x 240 unless set)
#   differ A B             pixels that differ by more than the 5-6-5 screen's rounding
#   shows FRAME            whether the window shows FRAME; sets N to the differing pixels
#   expect_frame FRAME WHAT  waits until the window shows FRAME
#   quit_viewer            Escape, then status 0 and no sanitizer report
#   x11_cleanup            ends the viewer, the window manager and the X server

X11_NEEDS=(Xvfb openbox xdotool wmctrl xwininfo import convert compare identify)
XVFB_PID=""; WM_PID=""; VIEWER_PID=""; WIN=""; N=""
FRAME_W=320; FRAME_H=240
SLOW=1
PACE=1
LIMIT=60

x11_require() {
  local t
  for t in "${X11_NEEDS[@]}"; do
    if ! command -v "$t" >/dev/null 2>&1; then
      echo "SKIP: $t is not installed (the end-to-end test needs: ${X11_NEEDS[*]})"
      exit 0
    fi
  done
}

# The sanitizer builds run everything several times slower. The software
# renderer keeps the GL drivers out of the process: their threads are not
# ours (ThreadSanitizer), and they are loaded and unloaded again, so their
# leftovers cannot be told apart from leaks (LeakSanitizer).
x11_sanitizer() {
  if grep -qa __tsan_init "$1"; then
    export TSAN_OPTIONS="suppressions=$SRC/tests/tsan.supp:second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
    export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 LIBGL_ALWAYS_SOFTWARE=1
    SLOW=6
  elif grep -qa __asan_init "$1"; then
    export LSAN_OPTIONS="suppressions=$SRC/tests/viewer_e2e.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
    export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
    SLOW=3
  fi
  x11_pace
}

# How slow the machine is now: a fixed piece of shell work, which takes about
# 0.3 s on an idle desktop machine, timed in whole multiples of that (PACE, at
# least 1; a machine busy with other work gets a larger one). How long to wait
# for anything that should take a moment follows from it and from the
# sanitizer's slowness: generous, for a loaded machine can be many times
# slower than an idle one. Every wait polls and goes on as soon as its
# condition holds, so only a failure waits that long.
x11_pace() {
  local i t0 ms
  t0=$(date +%s%N)
  for ((i = 0; i < 100000; i++)); do :; done
  ms=$(( ($(date +%s%N) - t0) / 1000000 ))
  PACE=$(( (ms + 299) / 300 ))
  [ "$PACE" -ge 1 ] || PACE=1
  LIMIT=$((60 * SLOW * PACE))
}

wait_for() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

wait_exit() {
  local pid=$1 end=$((SECONDS + $2))
  while kill -0 "$pid" 2>/dev/null; do
    if [ $SECONDS -ge $end ]; then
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

# Whether the window manager is up, or (status 2) gone.
wm_ready() {
  wmctrl -m >/dev/null 2>&1 && return 0
  kill -0 "$WM_PID" 2>/dev/null || return 2
  return 1
}
start_x() {
  local try st
  x11_pace
  rm -f "$TMP/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$TMP/display" > "$TMP/xvfb.log" 2>&1 &
  XVFB_PID=$!
  wait_for $LIMIT eval 'test -s "$TMP/display" || ! kill -0 $XVFB_PID 2>/dev/null'
  [ -s "$TMP/display" ] || fail "Xvfb did not start within $LIMIT s: $(cat "$TMP/xvfb.log")"
  export DISPLAY=":$(head -1 "$TMP/display")"
  # A window manager that ends before it is up (it can lose a race for the
  # new display's resources) is started again, twice at most.
  for try in 1 2 3; do
    openbox > "$TMP/wm.log" 2>&1 &
    WM_PID=$!
    st=0
    wait_for $LIMIT eval 'wm_ready; [ $? != 1 ]' && wm_ready || st=$?
    [ $st = 0 ] && return
    [ $st = 2 ] || fail "openbox did not start within $LIMIT s (pace $PACE): $(tail -5 "$TMP/wm.log")"
    echo "note: openbox ended before it was up (try $try): $(tail -3 "$TMP/wm.log")"
    wait "$WM_PID" 2>/dev/null
  done
  fail "openbox ended three times before it was up"
}

# xdotool for a request whose failure the test looks at itself (a window that
# another of its steps has just moved, unmapped or closed can be gone):
# xdotool's complaints go to $TMP/xdo.log, and a failing test shows them.
xdo() {
  xdotool "$@" 2>> "$TMP/xdo.log"
}
x11_xdo_log() {
  [ -s "$TMP/xdo.log" ] && { echo "  xdotool said:"; grep -v '^ ' "$TMP/xdo.log" | sort | uniq -c | sed 's/^/  /'; }
  return 0
}
# The viewer's window has the keyboard focus: asked for (again) until it has.
has_focus() {
  xdo windowactivate "$WIN" >/dev/null || xdo windowfocus "$WIN"
  local f
  for f in 1 2 3 4 5; do
    [ "$(xdo getwindowfocus)" = "$WIN" ] && return 0
    sleep 0.1
  done
  return 1
}
focus_viewer() {
  kill -0 "$VIEWER_PID" 2>/dev/null || fail "the viewer ended before it got the focus"
  wait_for $LIMIT has_focus || fail "the viewer's window did not get the focus within $LIMIT s"
}

visible_window() {
  WIN=$(xdotool search --onlyvisible --name '^beQuorl$' 2>/dev/null | head -1)
  [ -n "$WIN" ] || ! kill -0 "$VIEWER_PID" 2>/dev/null
}
start_viewer_in() {
  local dir=$1
  shift
  (cd "$dir" && exec "$@" > "$TMP/viewer.out" 2> "$TMP/viewer.err") &
  VIEWER_PID=$!
  WIN=""
  wait_for $LIMIT visible_window
  [ -n "$WIN" ] || fail "no window beQuorl appeared within $LIMIT s ($*)"
}

# The window's content at one screen pixel per frame pixel: the window is the
# content, one pixel wider and higher than the frame, blown up by a whole
# factor; the frame is its top left.
grab() {
  import -window "$WIN" "$TMP/grab.png" 2>/dev/null || return 1
  local w h cw=$((FRAME_W + 1)) ch=$((FRAME_H + 1))
  read -r w h < <(identify -format '%w %h\n' "$TMP/grab.png")
  if ! { [ $((w % cw)) -eq 0 ] && [ $((h % ch)) -eq 0 ] && [ $((w / cw)) -eq $((h / ch)) ]; }; then
    N="all (the window's content is ${w}x${h}, not ${cw}x${ch} times a whole factor)"
    return 1
  fi
  convert "$TMP/grab.png" -sample "${cw}x${ch}!" -crop "${FRAME_W}x${FRAME_H}+0+0" +repage "$1"
}
differ() { compare -metric AE -fuzz 3% "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
shows() {
  N=all
  grab "$TMP/shown.png" || return 1
  N=$(differ "$TMP/shown.png" "$1")
  [ "$N" = 0 ]
}
# The player settles at the start within a second or so; a loaded machine
# takes longer.
expect_frame() {
  wait_for $LIMIT shows "$1" || fail "$2: the window differs from quorl-shot's frame in $N pixels"
}

quit_viewer() {
  kill -0 "$VIEWER_PID" 2>/dev/null || fail "the viewer ended before Escape"
  focus_viewer
  xdotool key Escape
  wait_exit "$VIEWER_PID" $LIMIT
  VIEWER_PID=""
  [ "$RC" = 0 ] || fail "after Escape: status $RC, expected 0"
  if grep -q "Sanitizer" "$TMP/viewer.err"; then
    fail "after Escape: a sanitizer report"
  fi
}
