#!/usr/bin/env bash
# The installed programs, never on this machine's own system: `cmake --install`
# with DESTDIR and a prefix of its own into a scratch folder, and the Debian
# package built by CPack and unpacked with dpkg-deb -x into another. Each tree
# must hold the same files and work where it lies: quorl-shot renders the
# installed default level exactly as the build does, the launcher opens the
# default level in a window from any folder and through a link to it, and a
# level named on its command line; the manual pages render without warnings;
# the desktop entry, the metainfo and the package pass their validators.
#
#   install_tree.sh <bin dir> <source dir>
set -u

BIN=${1:?usage: install_tree.sh <bin dir> <source dir>}
SRC=${2:?usage: install_tree.sh <bin dir> <source dir>}
BIN=$(cd "$BIN" && pwd)
SRC=$(cd "$SRC" && pwd)
BUILD=$(dirname "$BIN")

fail() { echo "FAIL: $*"; [ -s "${TMP:-/nonexistent}/viewer.err" ] && sed 's/^/  viewer: /' "$TMP/viewer.err" | head -40; exit 1; }
source "$SRC/tests/support/x11.sh"
x11_require
for t in dpkg-deb cpack desktop-file-validate appstreamcli lintian; do
  command -v "$t" >/dev/null 2>&1 || { echo "SKIP: $t is not installed"; exit 0; }
done
[ -f "$BUILD/CMakeCache.txt" ] || fail "$BUILD is not a build folder"
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
[ -n "$VERSION" ] || fail "no project version in $BUILD/CMakeCache.txt"

TMP=$(mktemp -d /tmp/quorl-install-XXXXXX)
trap 'x11_cleanup; rm -rf "$TMP"' EXIT
trap 'exit 2' INT TERM
x11_sanitizer "$BIN/quorl"

# What the build renders: the reference for every installed tree.
"$BIN/quorl-shot" "$BIN/level.boo" --out "$TMP/ref.png" > /dev/null || fail "quorl-shot failed in the build"

ICON_SIZES="16 24 32 48 64 128 256"
FILES="games/quorl lib/games/quorl/quorl lib/games/quorl/level.boo bin/quorl-level bin/quorl-shot
  share/applications/quorl.desktop share/metainfo/quorl.metainfo.xml
  share/doc/quorl/copyright share/doc/quorl/changelog.gz"
for s in $ICON_SIZES; do FILES="$FILES share/icons/hicolor/${s}x$s/apps/quorl.png"; done
# Manual pages, each with the program it describes.
MANPAGES="man6/quorl.6:games/quorl man1/quorl-level.1:bin/quorl-level man1/quorl-shot.1:bin/quorl-shot"
for m in $MANPAGES; do FILES="$FILES share/man/${m%%:*}.gz"; done

start_x

# Every check on one installed tree; $1 the prefix folder, $2 its name.
check_tree() {
  local root=$1 what=$2 f s
  for f in $FILES; do
    [ -f "$root/$f" ] || fail "$what: $f is missing"
  done
  for f in games/quorl lib/games/quorl/quorl bin/quorl-level bin/quorl-shot; do
    [ -x "$root/$f" ] || fail "$what: $f is not executable"
  done
  cmp -s "$root/lib/games/quorl/level.boo" "$BIN/level.boo" || fail "$what: level.boo is not the build's"

  "$root/bin/quorl-shot" "$root/lib/games/quorl/level.boo" --out "$TMP/shot.png" > /dev/null ||
    fail "$what: the installed quorl-shot failed"
  cmp -s "$TMP/shot.png" "$TMP/ref.png" || fail "$what: the installed quorl-shot renders another start frame"
  echo "ok: $what: quorl-shot renders the installed level's start frame as the build does"

  for s in $ICON_SIZES; do
    [ "$(identify -format '%wx%h' "$root/share/icons/hicolor/${s}x$s/apps/quorl.png")" = "${s}x$s" ] ||
      fail "$what: the ${s}x$s icon has another size"
  done
  echo "ok: $what: the icon at $ICON_SIZES pixels"

  desktop-file-validate "$root/share/applications/quorl.desktop" > "$TMP/validate" 2>&1 ||
    { cat "$TMP/validate"; fail "$what: desktop-file-validate failed"; }
  grep -qx 'Exec=quorl %f' "$root/share/applications/quorl.desktop" || fail "$what: no 'Exec=quorl %f'"
  grep -qx 'Categories=Game;' "$root/share/applications/quorl.desktop" || fail "$what: not in category Game"
  # The one warning left: the component id is no reverse domain name (see the
  # README's Install section); anything else fails.
  appstreamcli validate --no-net "$root/share/metainfo/quorl.metainfo.xml" > "$TMP/validate" 2>&1
  if grep -E '^[EW]:' "$TMP/validate" | grep -qv 'cid-desktopapp-is-not-rdns'; then
    cat "$TMP/validate"
    fail "$what: appstreamcli validate reports problems"
  fi
  grep -q "<release version=\"$VERSION\"" "$root/share/metainfo/quorl.metainfo.xml" ||
    fail "$what: the metainfo has no release $VERSION"
  echo "ok: $what: desktop entry and metainfo validate"

  # The manual pages render without a warning and hold what --help says.
  for m in $MANPAGES; do
    f="$root/share/man/${m%%:*}.gz"
    man --warnings -l "$f" > "$TMP/page" 2> "$TMP/warnings" || fail "$what: man cannot show $f"
    [ ! -s "$TMP/warnings" ] || { cat "$TMP/warnings"; fail "$what: man warns about ${m%%:*}"; }
    zcat "$f" | groff -ww -z -man > "$TMP/warnings" 2>&1
    [ ! -s "$TMP/warnings" ] || { cat "$TMP/warnings"; fail "$what: groff warns about ${m%%:*}"; }
    "$root/${m#*:}" --help > "$TMP/help" || fail "$what: ${m#*:} --help failed"
    grep -F -e "--version" "$TMP/help" > /dev/null || fail "$what: ${m#*:} --help names no --version"
    for opt in $(grep -oE -- '--[a-z][a-z-]+' "$TMP/help" | sort -u); do
      grep -qF -e "$opt" "$TMP/page" || fail "$what: ${m%%:*} lacks $opt of the program's --help"
    done
    grep -qF "quorl $VERSION" "$TMP/page" || fail "$what: ${m%%:*} does not give version $VERSION"
  done
  echo "ok: $what: the manual pages render without warnings and hold the options of --help"

  for f in games/quorl bin/quorl-level bin/quorl-shot; do
    [ "$("$root/$f" --version)" = "${f#*/} $VERSION" ] ||
      fail "$what: $f --version prints '$("$root/$f" --version)', not '${f#*/} $VERSION'"
  done
  echo "ok: $what: quorl, quorl-level and quorl-shot --version print $VERSION"

  # The launcher, from a folder that holds no level, and through a link to it.
  mkdir -p "$TMP/elsewhere" "$TMP/links"
  ln -sfn "$root/games/quorl" "$TMP/links/quorl"
  for f in "$root/games/quorl" "$TMP/links/quorl"; do
    start_viewer_in "$TMP/elsewhere" "$f"
    expect_frame "$TMP/ref.png" "$what: started as $f"
    quit_viewer
    echo "ok: $what: started as $f, the viewer shows the default level and quits with 0"
  done

  # A level named on the command line, relative to the folder the launcher is
  # started in: a grid the installed quorl-level makes.
  "$root/bin/quorl-level" grid 2 -o "$TMP/elsewhere/grid.boo" > /dev/null || fail "$what: quorl-level grid failed"
  "$root/bin/quorl-shot" "$TMP/elsewhere/grid.boo" --out "$TMP/grid.png" > /dev/null ||
    fail "$what: quorl-shot failed on the grid"
  cmp -s "$TMP/grid.png" "$TMP/ref.png" && fail "$what: the grid's start frame is the default level's"
  start_viewer_in "$TMP/elsewhere" "$root/games/quorl" grid.boo
  expect_frame "$TMP/grid.png" "$what: quorl grid.boo"
  quit_viewer
  rm -f "$TMP/elsewhere/grid.boo"
  echo "ok: $what: quorl grid.boo opens that level"
}

# ---- cmake --install with DESTDIR and a prefix -----------------------------
PREFIX=/opt/quorl-test
DESTDIR="$TMP/destdir" cmake --install "$BUILD" --prefix "$PREFIX" > "$TMP/install.log" 2>&1 ||
  { cat "$TMP/install.log"; fail "cmake --install failed"; }
check_tree "$TMP/destdir$PREFIX" "installed tree"
[ "$(find "$TMP/destdir" -mindepth 1 -maxdepth 1)" = "$TMP/destdir/opt" ] ||
  fail "the installed tree holds something outside the prefix"

# ---- the Debian package, unpacked elsewhere --------------------------------
cpack --config "$BUILD/CPackConfig.cmake" -B "$TMP/pkg" > "$TMP/cpack.log" 2>&1 ||
  { cat "$TMP/cpack.log"; fail "cpack failed"; }
DEB="$TMP/pkg/quorl_${VERSION}_amd64.deb"
[ -f "$DEB" ] || fail "no $(basename "$DEB") ($(ls "$TMP/pkg"))"
dpkg-deb -x "$DEB" "$TMP/unpacked" || fail "dpkg-deb -x failed"
check_tree "$TMP/unpacked/usr" "package"
(cd "$TMP/destdir$PREFIX" && find . | sort) > "$TMP/installed.list"
(cd "$TMP/unpacked/usr" && find . | sort) > "$TMP/packaged.list"
[ "$(find "$TMP/unpacked" -mindepth 1 -maxdepth 1)" = "$TMP/unpacked/usr" ] ||
  fail "the package holds something outside /usr"
diff "$TMP/installed.list" "$TMP/packaged.list" > "$TMP/lists.diff" ||
  { cat "$TMP/lists.diff"; fail "the package and the installed tree hold other files"; }
echo "ok: the package holds what cmake --install installs"

dpkg-deb -f "$DEB" Depends | grep -q 'libsdl2' || fail "the package's dependencies lack SDL2: $(dpkg-deb -f "$DEB" Depends)"
lintian --no-cfg --fail-on error "$DEB" > "$TMP/lintian.log" 2>&1 ||
  { cat "$TMP/lintian.log"; fail "lintian reports errors"; }
echo "ok: lintian reports no errors"
echo "PASS"
