#!/usr/bin/env bash
# Makes docs/selection.png, the README's picture of the selection screen: the
# game from build/ started on a virtual X server (Xvfb), its window with the
# menu bar grabbed once the first frame is up (ImageMagick's import).
#   scripts/selection_picture.sh [BUILD_FOLDER [PICTURE]]    (make pictures)
# The stage's graffiti is drawn at random, so each run gives another picture.
set -eu

build=${1:-build}
picture=$(realpath -m "${2:-docs/selection.png}")
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
[ -x "$build/karstenelumdra" ] || { echo "no $build/karstenelumdra: run make build first" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"

# The game finds its sheet in the folder it starts in; it ends by itself.
(cd "$build" && QT_QPA_PLATFORM=xcb exec ./karstenelumdra --quit-after-ms 20000) 2>"$work/game.log" &
game_pid=$!
wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^KARSTEneLUMDRA$' | head -1)
[ -n "$wid" ] || { echo "the game's window did not appear: $(cat "$work/game.log")" >&2; exit 1; }
sleep 1  # the first frame, the icon and the pads' title
# An 8-bit palette keeps the picture small; the game has few colours.
import -window "$wid" "png8:$picture"
echo "wrote $picture ($(identify -format '%w x %h' "$picture"))"
