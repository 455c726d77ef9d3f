#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the installed tree:
# the files in their standard places, the desktop entry, and the launcher
# starting the game from another folder (on the offscreen platform).
#   check.sh BUILD_DIR
set -u

build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "cmake --install: $(cat "$work/install.log")"

launcher="$prefix/bin/karstenelumdra"
game="$prefix/libexec/karstenelumdra/karstenelumdra"
sheet="$prefix/share/karstenelumdra/KNLumdra.bmp"
icon="$prefix/share/icons/hicolor/32x32/apps/karstenelumdra.png"
entry="$prefix/share/applications/karstenelumdra.desktop"
for f in "$launcher" "$game" "$sheet" "$icon" "$entry"; do
  [ -f "$f" ] || fail "not installed: ${f#"$prefix"/}"
done
[ -x "$launcher" ] && [ -x "$game" ] || fail "the launcher or the game is not executable"
[ "$(head -c 2 "$sheet")" = "BM" ] || fail "the installed sheet is no BMP"
[ "$(head -c 4 "$icon" | tail -c 3)" = "PNG" ] || fail "the installed icon is no PNG"

grep -qx 'Categories=Game;ArcadeGame;' "$entry" || fail "the desktop entry's categories: $(grep Categories "$entry")"
grep -qx "Exec=$launcher" "$entry" || fail "the desktop entry does not start the launcher: $(grep Exec "$entry")"
grep -qx "Path=$prefix/share/karstenelumdra" "$entry" || fail "the desktop entry's folder: $(grep Path "$entry")"
grep -qx 'Icon=karstenelumdra' "$entry" || fail "the desktop entry's icon: $(grep Icon "$entry")"
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
fi

# Runs a command from a folder without a sheet; prints its exit status.
run_elsewhere() {
  mkdir -p "$work/elsewhere"
  (cd "$work/elsewhere" && QT_QPA_PLATFORM=offscreen timeout 20 "$@" --quit-after-ms 500 >"$work/run.log" 2>&1)
  echo $?
}

code=$(run_elsewhere "$launcher")
[ "$code" -eq 0 ] || fail "the launcher ended with status $code: $(cat "$work/run.log")"
echo "the launcher started the installed game from another folder"

# The game alone looks in the current folder: what the launcher is for.
code=$(run_elsewhere "$game")
[ "$code" -eq 1 ] || fail "the game found a sheet outside its folder (status $code)"

# The launcher finds everything relative to itself, also after the tree moved.
mv "$prefix" "$work/moved"
code=$(run_elsewhere "$work/moved/bin/karstenelumdra")
[ "$code" -eq 0 ] || fail "the moved launcher ended with status $code: $(cat "$work/run.log")"
# And through a symbolic link, as from a folder on PATH.
ln -s "$work/moved/bin/karstenelumdra" "$work/link"
code=$(run_elsewhere "$work/link")
[ "$code" -eq 0 ] || fail "the launcher through a link ended with status $code: $(cat "$work/run.log")"

echo "PASS"
