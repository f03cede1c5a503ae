#!/usr/bin/env bash
# The viewer in a real window on a virtual X display: it shows the default
# level as quorl-shot renders it, and a level named on the command line; the
# up arrow moves the player; it loads its level again when the file changes
# and keeps the old one when the new file is broken; it survives being
# minimised, moved off the screen, covered, and unmapped and mapped by another
# client; Escape, the close box, SIGINT and SIGTERM end it with status 0, and
# the end of the X server with status 1; another frame size (--size) shows
# quorl-shot's frame of that size. A missing, corrupt or non-regular
# level gives exactly "xyu!\n", status 255 and the reason on standard error
# without opening a window.
#
#   viewer_e2e.sh <bin dir> <source dir>
set -u

BIN=${1:?usage: viewer_e2e.sh <bin dir> <source dir>}
SRC=${2:?usage: viewer_e2e.sh <bin dir> <source dir>}
BIN=$(cd "$BIN" && pwd)
SRC=$(cd "$SRC" && pwd)

source "$SRC/tests/support/x11.sh"
X11_NEEDS+=(xmessage)
x11_require

fail() {
  echo "FAIL: $*"
  [ -s "${TMP:-/nonexistent}/viewer.err" ] && sed 's/^/  viewer: /' "$TMP/viewer.err" | head -40
  [ -n "${TMP:-}" ] && x11_xdo_log
  exit 1
}
for f in quorl quorl-shot quorl-level level.boo; do
  [ -e "$BIN/$f" ] || fail "$BIN/$f is missing; build everything first"
done

TMP=$(mktemp -d /tmp/quorl-e2e-XXXXXX)
OTHER_PID=""
cleanup() {
  [ -n "$OTHER_PID" ] && kill -9 "$OTHER_PID" 2>/dev/null
  x11_cleanup
  rm -rf "$TMP"
}
trap cleanup EXIT
trap 'exit 2' INT TERM

# The sanitizer builds: their options, and longer waits (SLOW, LIMIT).
x11_sanitizer "$BIN/quorl"

# Waits for the viewer to end after $2 and checks its status ($1) and that no
# sanitizer has reported anything.
expect_end() {  # $1: status, $2: what
  wait_exit "$VIEWER_PID" $LIMIT
  VIEWER_PID=""
  [ "$RC" = "$1" ] || fail "after $2: status $RC, expected $1"
  if grep -q "Sanitizer" "$TMP/viewer.err"; then
    fail "after $2: a sanitizer report"
  fi
}

# ---- the command line --------------------------------------------------------
"$BIN/quorl" --help > "$TMP/help" 2> "$TMP/err"; rc=$?
[ $rc -eq 0 ] && [ ! -s "$TMP/err" ] || fail "--help: status $rc, $(cat "$TMP/err")"
grep -q '^Usage: quorl \[OPTION\]... \[LEVEL\]$' "$TMP/help" || fail "--help has no usage line"
for k in 'Escape' 'Enter' 'Tab' '--version'; do
  grep -q -- "$k" "$TMP/help" || fail "--help does not mention $k"
done
version=$(sed -n 's/^project(quorl VERSION \([0-9.]*\).*/\1/p' "$SRC/CMakeLists.txt")
[ "$("$BIN/quorl" --version | head -1)" = "quorl $version" ] || fail "--version is not 'quorl $version'"
"$BIN/quorl" --no-such-option > "$TMP/out" 2> "$TMP/err"; rc=$?
[ $rc -eq 2 ] && [ ! -s "$TMP/out" ] && [ "$(wc -l < "$TMP/err")" -eq 1 ] &&
  grep -q -- "--no-such-option" "$TMP/err" || fail "an unknown option: status $rc, '$(cat "$TMP/err")'"
"$BIN/quorl" one.boo two.boo > "$TMP/out" 2> "$TMP/err"; rc=$?
[ $rc -eq 2 ] && [ "$(wc -l < "$TMP/err")" -eq 1 ] || fail "two levels: status $rc"
# Frame sizes out of range or malformed: refused before any window (there is
# no display to open one on).
for size in 7x5 4000x3000 abc 640x; do
  DISPLAY=:4095 timeout $LIMIT "$BIN/quorl" --size "$size" > "$TMP/out" 2> "$TMP/err"; rc=$?
  [ $rc -eq 2 ] && [ ! -s "$TMP/out" ] && [ "$(wc -l < "$TMP/err")" -eq 1 ] &&
    grep -q -- "--size: .*got '$size'" "$TMP/err" || fail "--size $size: status $rc, '$(cat "$TMP/err")'"
done
echo "ok: --help, --version, and a bad command line or frame size (status 2, one line)"

# ---- a level that does not load: no display is even opened ------------------
expected="$TMP/expected"
printf 'xyu!\n' > "$expected"
no_level() {  # $1: what, $2: the viewer, $3: the level as named, $4: the reason, then arguments
  local what=$1 viewer=$2 name=$3 reason=$4 rc
  shift 4
  # A display that does not exist: any attempt at a window would fail with
  # another message and status.
  DISPLAY=:4095 timeout $LIMIT "$viewer" "$@" > "$TMP/out" 2> "$TMP/err"
  rc=$?
  [ $rc -eq 255 ] || { cat "$TMP/err"; fail "$what: status $rc, expected 255"; }
  cmp -s "$TMP/out" "$expected" || fail "$what: printed '$(od -c "$TMP/out" | head -3)', expected exactly xyu!\\n"
  [ "$(wc -l < "$TMP/err")" -eq 1 ] && grep -q -F "$name: $reason" "$TMP/err" ||
    fail "$what: standard error is '$(cat "$TMP/err")', expected one line '$name: $reason...'"
  echo "ok: $what prints xyu!, exits 255 and says '$(cat "$TMP/err")'"
}
mkdir -p "$TMP/missing" "$TMP/truncated" "$TMP/garbage"
for d in missing truncated garbage; do cp "$BIN/quorl" "$TMP/$d/"; done
no_level "missing level.boo" "$TMP/missing/quorl" "$TMP/missing/level.boo" "no such file"
head -c $(( $(stat -c %s "$BIN/level.boo") / 2 )) "$BIN/level.boo" > "$TMP/truncated/level.boo"
no_level "truncated level.boo" "$TMP/truncated/quorl" "$TMP/truncated/level.boo" ""
head -c 4096 /dev/urandom > "$TMP/garbage/level.boo"
no_level "garbage level.boo" "$TMP/garbage/quorl" "$TMP/garbage/level.boo" ""
no_level "a missing level named on the command line" "$BIN/quorl" "$TMP/none.boo" "no such file" "$TMP/none.boo"
# A pipe with no writer would block the loader for ever.
mkfifo "$TMP/pipe.boo"
no_level "a pipe as the level" "$BIN/quorl" "$TMP/pipe.boo" "not a regular file" "$TMP/pipe.boo"
no_level "a directory as the level" "$BIN/quorl" "$TMP" "a directory" "$TMP"

# Memory that runs out while a level loads: one line and a status, never an
# abort. Under a limit on the address space, from the least that lets the
# viewer start, the 100 x 100 grid does not fit: the loader says so ("xyu!",
# 255), or what is built from the level after it does ("quorl: out of memory",
# 1). Not under the sanitizers, whose shadow memory such a limit does not allow.
if ! grep -qa -e __asan_init -e __tsan_init "$BIN/quorl"; then
  "$BIN/quorl-level" grid 100 -o "$TMP/huge.boo" 2> /dev/null || fail "quorl-level grid 100 failed"
  for kb in 30000 40000 50000 60000 70000 80000 90000 100000; do
    (ulimit -v $kb && DISPLAY=:4095 exec "$BIN/quorl" "$TMP/huge.boo") > "$TMP/out" 2> "$TMP/err"
    rc=$?
    grep -q "error while loading shared libraries" "$TMP/err" && continue
    if [ $rc = 255 ]; then
      cmp -s "$TMP/out" "$expected" && [ "$(wc -l < "$TMP/err")" = 1 ] &&
        grep -q "^$TMP/huge.boo: out of memory for .*cluster [0-9]" "$TMP/err" ||
        fail "out of memory in the loader ($kb KiB): '$(cat "$TMP/out" "$TMP/err")'"
    else
      [ $rc = 1 ] && [ "$(cat "$TMP/err")" = "quorl: out of memory" ] ||
        fail "out of memory ($kb KiB): status $rc, '$(head -3 "$TMP/err")'"
    fi
    echo "ok: memory running out while the level loads ($kb KiB): status $rc, '$(cat "$TMP/err")'"
    break
  done
  [ $kb != 100000 ] || [ $rc != 127 ] || fail "the viewer does not start under 100 MB of address space"
fi

# ---- no desktop at all: a message, not a viewer nobody can see ---------------
DISPLAY=:4095 WAYLAND_DISPLAY=quorl-none timeout $LIMIT "$BIN/quorl" > "$TMP/out" 2> "$TMP/err"
rc=$?
[ $rc -eq 1 ] || fail "without a display: status $rc"
grep -q "quorl: cannot open the display" "$TMP/err" || fail "without a display: no message ($(cat "$TMP/err"))"
echo "ok: without a display the viewer says so and exits $rc"

# ---- levels of our own -------------------------------------------------------
# A room with a pillar; the same room in other colours; a room somewhere else.
room() {  # $1: wall colour, $2: x offset
  local o=$2
  cat <<JSON
{"start": [$((300 + o)), 300],
 "textures": [{"name": "w", "generator": "bricks", "color": "$1", "color2": "#6b625a"},
              {"name": "f", "generator": "tiles", "color": "#a09a88"}],
 "clusters": [{"name": "c", "sectors": [{"name": "room", "floor": 0, "ceiling": 400,
   "wall_tex": "w", "floor_tex": "f", "ceil_tex": "f",
   "contours": [[[$o, 0], [$((1000 + o)), 0], [$((1000 + o)), 1000], [$o, 1000]],
                [[$((600 + o)), 600], [$((700 + o)), 600], [$((700 + o)), 700], [$((600 + o)), 700]]]}]}]}
JSON
}
room "#8e4a34" 0 > "$TMP/red.json"
room "#3050c0" 0 > "$TMP/blue.json"
room "#30a040" 20000 > "$TMP/away.json"
for l in red blue away; do
  "$BIN/quorl-level" build "$TMP/$l.json" -o "$TMP/$l.boo" > /dev/null || fail "quorl-level build $l.json failed"
  "$BIN/quorl-shot" "$TMP/$l.boo" --out "$TMP/$l.png" > /dev/null || fail "quorl-shot $l.boo failed"
done
"$BIN/quorl-shot" "$BIN/level.boo" --out "$TMP/ref.png" > /dev/null || fail "quorl-shot failed"

# ---- the virtual display with a window manager -------------------------------
start_x

# Starts the viewer (arguments: its command line) in $TMP and waits for its
# window; sets WIN.
start_viewer() { start_viewer_in "$TMP" "$BIN/quorl" "$@"; }
alive() {  # $1: what
  kill -0 "$VIEWER_PID" 2>/dev/null || { wait "$VIEWER_PID"; fail "the viewer ended ($1), status $?"; }
}

# ---- the picture, a walk, and Escape -----------------------------------------
start_viewer
expect_frame "$TMP/ref.png" "the default level"
cp "$TMP/shown.png" "$TMP/rest.png"
echo "ok: the window shows the start frame"
# Its size: the 321 x 241 content blown up by the largest whole factor that
# leaves a fifth of the desktop free, 3 on this 1280 x 1024 one (the window
# manager takes none of it for panels).
read -r ww wh < <(identify -format '%w %h\n' "$TMP/grab.png")
[ "$ww $wh" = "963 723" ] || fail "the window's content is $ww x $wh, not 321 x 241 blown up 3 times"
echo "ok: the window is the frame blown up 3 times ($ww x $wh)"

# F12 saves the frame, the same pixels as quorl-shot's PNG, FRAME_W x FRAME_H,
# and prints where.
expect_screenshot() {  # $1: quorl-shot's frame
  local shot n
  focus_viewer
  xdotool key F12
  wait_for $LIMIT grep -q 'quorl-[0-9]\{8\}-[0-9]\{6\}\(-[0-9]*\)\?\.png$' "$TMP/viewer.out" || fail "F12 printed no file name"
  shot=$(tail -1 "$TMP/viewer.out")
  [ "$(dirname "$shot")" = "$(cd "$TMP" && pwd -P)" ] || [ "$(dirname "$shot")" = "$TMP" ] ||
    fail "F12 wrote $shot, not in the viewer's current directory $TMP"
  [ -f "$shot" ] || fail "F12 printed $shot, which does not exist"
  [ "$(identify -format '%w %h' "$shot")" = "$FRAME_W $FRAME_H" ] || fail "F12's PNG is not $FRAME_W x $FRAME_H"
  n=$(compare -metric AE "$shot" "$1" null: 2>&1 | cut -d' ' -f1)
  [ "$n" = 0 ] || fail "F12's PNG differs from quorl-shot's frame in $n pixels"
  echo "ok: F12 saved $(basename "$shot"), the pixels of quorl-shot's $FRAME_W x $FRAME_H frame"
}
expect_screenshot "$TMP/ref.png"

# F10 shows the frame rate in the title, and F10 again takes it away.
rate_title() { xdotool getwindowname "$WIN" | grep -Eq '^beQuorl - [0-9.]+ fps, [0-9.]+ ms/frame$'; }
plain_title() { [ "$(xdotool getwindowname "$WIN")" = beQuorl ]; }
xdotool key F10
wait_for $LIMIT rate_title || fail "F10: the title is '$(xdotool getwindowname "$WIN")'"
title=$(xdotool getwindowname "$WIN")
xdotool key F10
wait_for $LIMIT plain_title || fail "F10 again: the title is '$(xdotool getwindowname "$WIN")'"
echo "ok: F10 shows '$title' in the title and F10 again 'beQuorl'"

xdotool keydown Up
sleep 1
xdotool keyup Up
sleep 0.5
grab "$TMP/walked.png" || fail "screenshot failed: $N"
n=$(differ "$TMP/rest.png" "$TMP/walked.png")
[ "$n" -gt 7680 ] || fail "holding the up arrow changed only $n pixels"
echo "ok: the up arrow moves the player ($n pixels changed)"

alive "before Escape"
xdotool key Escape
expect_end 0 "Escape"
echo "ok: Escape ends the viewer with status 0"

# ---- a level named on the command line, loaded again as it changes ----------
cp "$TMP/red.boo" "$TMP/live.boo"
start_viewer live.boo
expect_frame "$TMP/red.png" "quorl live.boo"
echo "ok: quorl LEVEL shows that level"

# The compiler's way: a new file renamed over the old. The eye stays where it
# stood, which the new level holds too.
replace() {  # $1: the new content
  cp "$1" "$TMP/live.tmp" && mv "$TMP/live.tmp" "$TMP/live.boo"
}
t0=$(date +%s%N)
replace "$TMP/blue.boo"
expect_frame "$TMP/blue.png" "after the level file was replaced"
echo "ok: a replaced level file shows within $(( ($(date +%s%N) - t0) / 1000000 )) ms"

# Rewritten in place, truncated first: the half-written file may be seen and
# refused, the finished one is loaded.
t0=$(date +%s%N)
cat "$TMP/red.boo" > "$TMP/live.boo"
expect_frame "$TMP/red.png" "after the level file was rewritten in place"
echo "ok: a level file rewritten in place shows within $(( ($(date +%s%N) - t0) / 1000000 )) ms"

# A broken file: the old level stays, the viewer says why and goes on.
head -c 3000 "$TMP/blue.boo" > "$TMP/broken.boo"
replace "$TMP/broken.boo"
wait_for $LIMIT grep -q "live.boo: .*still showing the level loaded before" "$TMP/viewer.err" ||
  fail "a broken level file: no message"
alive "after a broken level file"
shows "$TMP/red.png" || fail "after a broken level file the window differs from the old level in $N pixels"
echo "ok: a broken level file keeps the old level ($(grep 'still showing' "$TMP/viewer.err" | tail -1))"

# A level that does not hold the eye: the player goes to its start.
replace "$TMP/away.boo"
expect_frame "$TMP/away.png" "a level that does not hold the eye"
echo "ok: a new level without the eye's place starts the player at its start"

kill -INT "$VIEWER_PID"
expect_end 0 "SIGINT"
echo "ok: SIGINT ends the viewer with status 0"

# ---- make play: a source built and shown, and shown again when rebuilt -------
cp "$TMP/red.json" "$TMP/mine.json"
(cd "$TMP" && exec bash "$SRC/scripts/play.sh" "$BIN" mine.json > "$TMP/viewer.out" 2> "$TMP/viewer.err") &
VIEWER_PID=$!
wait_for $LIMIT visible_window
[ -n "$WIN" ] || fail "make play: no window beQuorl appeared within $LIMIT s"
[ -f "$TMP/mine.boo" ] || fail "make play did not build mine.boo beside mine.json"
expect_frame "$TMP/red.png" "make play mine.json"
# Editing the source is all it takes when the compiler watches it; without
# --watch the author rebuilds by hand.
how="after the source was saved"
cp "$TMP/blue.json" "$TMP/mine.json.new" && mv "$TMP/mine.json.new" "$TMP/mine.json"
if ! "$BIN/quorl-level" --help 2>&1 | grep -q -- '--watch'; then
  "$BIN/quorl-level" build "$TMP/mine.json" -o "$TMP/mine.boo" > /dev/null || fail "rebuilding mine.json failed"
  how="after the source was rebuilt by hand"
fi
expect_frame "$TMP/blue.png" "make play $how"
watcher=$(pgrep -P "$VIEWER_PID" -f -- '--watch' | head -1)
focus_viewer
xdotool key Escape
expect_end 0 "Escape in make play"
if [ -n "$watcher" ]; then
  wait_for $LIMIT bash -c "! kill -0 $watcher 2>/dev/null" || fail "make play left its compiler running"
fi
echo "ok: make play builds the source, shows it, and shows it again $how"

# ---- another client disturbs the window --------------------------------------
start_viewer
expect_frame "$TMP/ref.png" "before the disturbances"
xdo windowminimize --sync "$WIN" || xdo windowminimize "$WIN"
wait_for $LIMIT bash -c "! xdotool search --onlyvisible --name '^beQuorl$' | grep -q ." ||
  fail "the window did not minimise"
sleep 0.5
alive "while minimised"
xdo windowactivate "$WIN" || xdo windowmap "$WIN"
expect_frame "$TMP/ref.png" "after minimising and restoring"
echo "ok: minimised and restored"

xdo windowmove --sync "$WIN" -300 -200 || xdo windowmove "$WIN" -300 -200
sleep 0.5
xdo windowmove "$WIN" 1100 900
sleep 0.5
alive "while partly off the screen"
xdo windowmove --sync "$WIN" 100 100 || xdo windowmove "$WIN" 100 100
expect_frame "$TMP/ref.png" "after moving partly off the screen"
echo "ok: moved partly off the screen and back"

read -r wx wy < <(xwininfo -id "$WIN" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
xmessage -geometry "500x400+$((wx + 100))+$((wy + 100))" "a window on top" &
OTHER_PID=$!
wait_for $LIMIT bash -c "xdotool search --onlyvisible --class xmessage | grep -q ." || fail "xmessage did not show"
sleep 0.5
alive "while covered"
kill "$OTHER_PID"; wait "$OTHER_PID" 2>/dev/null; OTHER_PID=""
expect_frame "$TMP/ref.png" "after being covered"
echo "ok: covered by another window and uncovered"

# Moved, unmapped and mapped again and again: the window manager's frame can
# go under a request of ours, which X answers with an error that the viewer
# survives.
end=$((SECONDS + 3 * SLOW))
i=0
while [ $SECONDS -lt $end ]; do
  i=$((i + 1))
  xdotool windowmove "$WIN" $((i * 53 % 900 - 100)) $((i * 31 % 700 - 50)) windowunmap "$WIN" windowmap "$WIN" 2>/dev/null
done
alive "while another client unmapped and mapped it"
xdo windowmap "$WIN"
wait_for $LIMIT visible_window || fail "the window did not come back"
xdo windowmove "$WIN" 100 100
expect_frame "$TMP/ref.png" "after $i moves, unmaps and maps"
[ "$(grep -c 'X error' "$TMP/viewer.err")" -le 1 ] || fail "X errors were reported more than once"
echo "ok: $i moves, unmaps and maps by another client ($(grep -c 'X error' "$TMP/viewer.err") X error reported)"

kill -TERM "$VIEWER_PID"
expect_end 0 "SIGTERM"
echo "ok: SIGTERM ends the viewer with status 0"

# Escape while another client keeps moving the window: the last requests of a
# closing window can meet a frame that is gone, which must not change the
# status.
for try in 1 2 3 4 5; do
  start_viewer
  ( while kill -0 "$VIEWER_PID" 2>/dev/null; do
      xdotool windowmove "$WIN" $((RANDOM % 800)) $((RANDOM % 600)) 2>/dev/null
    done ) &
  OTHER_PID=$!
  sleep 0.5
  focus_viewer
  xdotool key Escape
  expect_end 0 "Escape while another client moves the window (try $try)"
  wait "$OTHER_PID" 2>/dev/null; OTHER_PID=""
done
echo "ok: Escape while another client moves the window ends with status 0, five times out of five"

# ---- full screen and mouse look ---------------------------------------------
start_viewer
expect_frame "$TMP/ref.png" "before full screen"
focus_viewer
# Where the FRAME_W x FRAME_H frame goes in full screen: the largest whole
# factor f that fits the desktop, the picture fw x fh at (fx, fy).
full_screen_place() {
  read -r sw sh < <(xdotool getdisplaygeometry)
  f=$(( sw / FRAME_W < sh / FRAME_H ? sw / FRAME_W : sh / FRAME_H ))
  fw=$((FRAME_W * f)); fh=$((FRAME_H * f)); fx=$(( (sw - fw) / 2 )); fy=$(( (sh - fh) / 2 ))
}
full_screen_place
# The desktop: the frame blown up f times, centred, every frame pixel an
# f x f square, black around it.
full_screen_shows() {  # $1: the expected frame
  N=all
  import -window root "$TMP/desk.png" 2>/dev/null || return 1
  convert "$TMP/desk.png" -crop "${fw}x${fh}+${fx}+${fy}" +repage "$TMP/inner.png"
  convert "$TMP/inner.png" -sample "${FRAME_W}x${FRAME_H}" "$TMP/small.png"
  N=$(differ "$TMP/small.png" "$1")
  [ "$N" = 0 ] || return 1
  convert "$TMP/small.png" -sample "${fw}x${fh}!" "$TMP/blown.png"
  N="$(compare -metric AE "$TMP/blown.png" "$TMP/inner.png" null: 2>&1 | cut -d' ' -f1) (not whole squares)"
  [ "${N%% *}" = 0 ] || return 1
  N="the border (not black)"
  local max
  max=$(convert "$TMP/desk.png" -fill black -draw "rectangle $fx,$fy $((fx + fw - 1)),$((fy + fh - 1))" \
        -format '%[max]' info:)
  [ "$max" = 0 ]
}
xdotool key F11
wait_for $LIMIT full_screen_shows "$TMP/ref.png" ||
  fail "F11: the desktop does not show the frame at $f x $f, centred on black: $N"
echo "ok: F11 shows the frame full screen at $f x $f pixels a pixel, centred, with black borders"
xdotool key F11
wait_for $LIMIT visible_window && expect_frame "$TMP/ref.png" "F11 again"
echo "ok: F11 again goes back to the window"

# Alt+Enter switches too, and leaves the view as it was: look up first, so
# that levelling it would show.
xdotool keydown a; sleep 0.3; xdotool keyup a
sleep 0.3
grab "$TMP/up.png" || fail "screenshot failed: $N"
[ "$(differ "$TMP/up.png" "$TMP/ref.png")" -gt 7680 ] || fail "looking up changed nothing"
# Held for a few frames, so that a level bit would be seen, and long enough
# for the keyboard to repeat, which must not switch again.
hold_alt_enter() { xdotool keydown alt+Return; sleep 0.8; xdotool keyup alt+Return; }
hold_alt_enter
wait_for $LIMIT full_screen_shows "$TMP/up.png" || fail "Alt+Enter: the desktop does not show the frame full screen: $N"
hold_alt_enter
wait_for $LIMIT visible_window
expect_frame "$TMP/up.png" "after Alt+Enter twice (the view must not be levelled)"
# Held for a few frames: a key is seen only while it is down at a frame.
xdotool keydown Return; sleep 0.3; xdotool keyup Return
expect_frame "$TMP/ref.png" "Enter (levels the view)"
echo "ok: Alt+Enter switches full screen without levelling the view; Enter levels it"

# Mouse look: M captures the mouse and its motion turns the view; M again
# lets it go, and motion does nothing.
xdotool key m
sleep 0.3
xdotool mousemove_relative -- 120 0; sleep 0.2; xdotool mousemove_relative -- 120 0
turned() {
  grab "$TMP/turned.png" || return 1
  N=$(differ "$TMP/turned.png" "$TMP/ref.png")
  [ "$N" -gt 7680 ]
}
wait_for $LIMIT turned || fail "mouse motion with M on changed only $N pixels"
sleep 0.3
grab "$TMP/turned.png" || fail "screenshot failed: $N"
echo "ok: mouse motion with M on turns the view ($N pixels changed)"
xdotool key m
sleep 0.3
xdotool mousemove_relative -- 200 50; sleep 0.5
shows "$TMP/turned.png" || fail "mouse motion with M off changed the view in $N pixels"
echo "ok: with M off the mouse leaves the view alone"

# Losing the focus lets the mouse go too: M on, the view turns; another
# window takes the focus and gives it back; the mouse turns nothing.
cp "$TMP/turned.png" "$TMP/before.png"
xdotool key m
sleep 0.3
xdotool mousemove_relative -- 150 0
changed_from_before() {
  grab "$TMP/turned.png" || return 1
  N=$(differ "$TMP/turned.png" "$TMP/before.png")
  [ "$N" -gt 7680 ]
}
wait_for $LIMIT changed_from_before || fail "mouse motion with M on again changed only $N pixels"
sleep 0.3
grab "$TMP/turned.png" || fail "screenshot failed: $N"
xmessage -geometry 300x200+50+50 "the focus" &
OTHER_PID=$!
wait_for $LIMIT bash -c "xdotool search --onlyvisible --class xmessage | grep -q ." || fail "xmessage did not show"
other=$(xdotool search --onlyvisible --class xmessage | head -1)
xdo windowactivate --sync "$other" || xdo windowfocus "$other"
sleep 0.5
kill "$OTHER_PID"; wait "$OTHER_PID" 2>/dev/null; OTHER_PID=""
focus_viewer
sleep 0.3
xdotool mousemove --window "$WIN" 200 150; sleep 0.2; xdotool mousemove_relative -- 150 40; sleep 0.5
shows "$TMP/turned.png" || fail "after the focus went and came back the mouse still turned the view ($N pixels)"
echo "ok: losing the focus lets the mouse go"
xdotool key Escape
expect_end 0 "Escape after full screen and mouse look"

# ---- another frame size --------------------------------------------------------
# --size 640x480: the window shows quorl-shot's frame of that size, F12 saves
# it, full screen blows it up by its own factor, and a new level file shows
# at that size too.
FRAME_W=640; FRAME_H=480
for l in "$BIN/level.boo" "$TMP/red.boo"; do
  "$BIN/quorl-shot" "$l" --size 640x480 --out "$TMP/$(basename "$l" .boo)-640.png" > /dev/null ||
    fail "quorl-shot $l --size 640x480 failed"
done
cp "$BIN/level.boo" "$TMP/sized.boo"
start_viewer --size 640x480 sized.boo
expect_frame "$TMP/level-640.png" "quorl --size 640x480"
echo "ok: quorl --size 640x480 shows quorl-shot's 640 x 480 frame"
expect_screenshot "$TMP/level-640.png"
full_screen_place
xdotool key F11
wait_for $LIMIT full_screen_shows "$TMP/level-640.png" ||
  fail "--size 640x480, F11: the desktop does not show the frame at $f x $f, centred on black: $N"
echo "ok: --size 640x480, F11 shows the frame full screen at $f x $f pixels a pixel"
xdotool key F11
wait_for $LIMIT visible_window
# The red room does not hold the default level's start: its own start shows.
cp "$TMP/red.boo" "$TMP/sized.tmp" && mv "$TMP/sized.tmp" "$TMP/sized.boo"
expect_frame "$TMP/red-640.png" "--size 640x480, after the level file was replaced"
echo "ok: --size 640x480: a replaced level file shows at that size"
xdotool key Escape
expect_end 0 "Escape with --size 640x480"
# An odd width: the rasterizer pads the frame's rows to a multiple of 4, which
# neither the window nor F12's PNG may show.
FRAME_W=321; FRAME_H=241
"$BIN/quorl-shot" "$BIN/level.boo" --size 321x241 --out "$TMP/level-321.png" > /dev/null ||
  fail "quorl-shot --size 321x241 failed"
start_viewer --size=321x241
expect_frame "$TMP/level-321.png" "quorl --size=321x241"
echo "ok: quorl --size=321x241 shows quorl-shot's 321 x 241 frame"
expect_screenshot "$TMP/level-321.png"
xdotool key Escape
expect_end 0 "Escape with --size 321x241"
FRAME_W=320; FRAME_H=240
full_screen_place

# ---- the close box -----------------------------------------------------------
start_viewer
sleep 1
alive "before the close box"
# (wmctrl reads every client's title first: one that has just gone makes it
# fail, and it is asked again.)
wait_for $LIMIT wmctrl -c beQuorl 2>> "$TMP/xdo.log" || fail "wmctrl could not close the window"
expect_end 0 "the close box"
echo "ok: the close box ends the viewer with status 0"

# ---- the X server goes away --------------------------------------------------
start_viewer
expect_frame "$TMP/ref.png" "before the X server ends"
kill -9 "$XVFB_PID"; wait "$XVFB_PID" 2>/dev/null; XVFB_PID=""
expect_end 1 "the X server's end"
grep -q "quorl: lost the connection to the X server" "$TMP/viewer.err" || fail "after the X server ended: no message"
echo "ok: the end of the X server ends the viewer with status 1 and a message"
echo "PASS"
