#!/usr/bin/env bash
# The real game on a virtual X server: real key events and menu shortcuts sent
# with xdotool, checked on screenshots of the window.
#   play.sh GAME [CLOSE_REQUEST]   run in a folder that holds KNLumdra.bmp
# CLOSE_REQUEST is the program that sends a window the window manager's close
# request; without it those checks are left out.
# Exits 0 when every check holds, 1 on the first failed check, 77 when a tool
# is missing (the test is then reported as skipped).
set -u

game=$1
close_request=${2:-}
for tool in Xvfb xdotool import convert compare identify; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (scripts/setup.sh installs xvfb, xdotool and imagemagick)"
    exit 77
  fi
done
if [ ! -f KNLumdra.bmp ]; then
  echo "FAIL: no KNLumdra.bmp in $(pwd)"
  exit 1
fi

work=$(mktemp -d)
keep=""
xvfb_pid=""
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  [ -z "$keep" ] && rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "the screenshots are kept in $work"
  keep=1
  exit 1
}

# A server on the first free display; it writes the number it took.
# -noreset: with no client between two games the server would reset, and a
# connection made just then is refused.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(cat "$work/display")"

# Starts the game with the given environment and waits for its window.
start_game() {
  env "$@" "$game" 2>"$work/game.log" &
  game_pid=$!
  wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^KARSTEneLUMDRA$' | head -1)
  [ -n "$wid" ] || fail "the game's window did not appear: $(cat "$work/game.log")"
  sleep 0.5
  # With no window manager, shortcuts fire only once the window has the focus.
  xdotool windowfocus --sync "$wid"
}

stop_game() {
  kill "$game_pid" 2>/dev/null
  wait "$game_pid" 2>/dev/null
  game_pid=""
}

# Waits up to 15 s for a message box beside the game's window; its id in box_wid.
wait_for_box() {
  box_wid=""
  for _ in $(seq 150); do
    box_wid=$(xdotool search --onlyvisible --name '^KARSTEneLUMDRA$' 2>/dev/null | grep -vx "$wid" | head -1)
    [ -n "$box_wid" ] && return 0
    sleep 0.1
  done
  return 1
}

# Sets code to the game's exit status once it ends within 3 s, or to "running".
wait_for_end() {
  for _ in $(seq 30); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$game_pid" 2>/dev/null; then
    code=running
    return
  fi
  wait "$game_pid"
  code=$?
  game_pid=""
}

shot() { import -window "$wid" "$work/$1.png"; }
size_of() { identify -format '%w %h' "$work/$1.png"; }

# Pixels that differ between two screenshots inside a crop WxH+X+Y.
differing() {
  convert "$work/$1.png" -crop "$3" +repage "$work/a.png"
  convert "$work/$2.png" -crop "$3" +repage "$work/b.png"
  compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 | cut -d' ' -f1
}

# Pixels of exactly one colour inside a crop.
count_colour() {
  convert "$work/$1.png" -crop "$2" +repage -fill black +opaque "$3" -fill white -opaque "$3" \
    -colorspace gray -format '%[fx:round(mean*w*h)]' info:
}

hold() {
  xdotool keydown "$1"
  sleep "$2"
  xdotool keyup "$1"
  sleep 0.3
}

echo "== the window at scale 1"
start_game QT_QPA_PLATFORM=xcb
shot select
read -r width height <<<"$(size_of select)"
bar=$((height - 400))
[ "$width" -eq 640 ] || fail "the window is $width wide, not 640"
[ "$bar" -ge 10 ] && [ "$bar" -le 60 ] || fail "the window is $height high: no 640 x 400 client area under a menu bar"
echo "window ${width} x ${height}: a menu bar of $bar over a 640 x 400 client area"

if command -v xprop >/dev/null 2>&1; then
  xprop -id "$wid" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR || fail "the window is not kept out of the task bar"
  hints=$(xprop -id "$wid" WM_NORMAL_HINTS)
  grep -q "minimum size: 640 by $height" <<<"$hints" && grep -q "maximum size: 640 by $height" <<<"$hints" ||
    fail "the border is not fixed: $hints"
fi

status="640x16+0+$((bar + 384))"
red_before=$(count_colour select "$status" '#FF0000')
xdotool key F2
sleep 1.5  # the FIGHT banner: 13 ticks without input
shot fight
red_after=$(count_colour fight "$status" '#FF0000')
echo "light red pixels in the status bar: $red_before before F2, $red_after after"
[ "$red_after" -gt $((red_before + 200)) ] || fail "no status bar of stars after F2"

# Where the fighters stand: the runs of columns in which the lower half of
# the fighters' cells (stage y 232..263, which the selection screen leaves
# bare) differs from the selection screen of the same run ("select": each run
# draws its own wall specks), as "left-right" pairs from left to right.
fighters() {
  convert "$work/select.png" "$work/$1.png" -compose difference -composite \
    -crop "624x32+8+$((bar + 232))" +repage -colorspace gray -threshold 0 -scale '624x1!' -depth 8 txt:- |
    awk -F'[,:() ]+' 'NR > 1 && $4 + 0 > 0 { print $1 + 8 }' |
    awk 'NR == 1 { s = $1; p = $1; next } $1 > p + 8 { printf "%d-%d ", s, p; s = $1 } { p = $1 }
         END { if (NR) printf "%d-%d", s, p }'
}
centre() { local run=$1; echo $(((${run%-*} + ${run#*-}) / 2)); }
player1_at() { local runs; read -ra runs <<<"$(fighters "$1")"; centre "${runs[${#runs[@]} - 1]}"; }
player2_at() { local runs; read -ra runs <<<"$(fighters "$1")"; centre "${runs[0]}"; }

runs=$(fighters fight)
[ "$(wc -w <<<"$runs")" -eq 2 ] || fail "expected two fighters on the floor, found the runs '$runs'"
p1=$(player1_at fight)
p2=$(player2_at fight)
echo "fighters on the floor: Player 2 about x $p2, Player 1 about x $p1"

hold KP_Right 0.5  # NumLock off: the keypad's 6 sends KP_Right
shot walked_right
now=$(player1_at walked_right)
echo "keypad 6 held with NumLock off: Player 1 from x $p1 to x $now"
[ "$now" -ge $((p1 + 24)) ] || fail "Player 1 did not walk right on keypad 6 with NumLock off"
p1=$now

xdotool key Num_Lock
hold KP_Left 0.5  # NumLock on: the same physical keys now send keypad digits
shot walked_left
now=$(player1_at walked_left)
echo "keypad 4 held with NumLock on: Player 1 from x $p1 to x $now"
[ "$now" -le $((p1 - 24)) ] || fail "Player 1 did not walk left on keypad 4 with NumLock on"
xdotool key Num_Lock

hold d 0.5
shot player2_left
now=$(player2_at player2_left)
echo "D held: Player 2 from x $p2 to x $now"
[ "$now" -le $((p2 - 24)) ] || fail "Player 2 did not walk left on D"
hold g 0.5
shot player2_right
back=$(player2_at player2_right)
echo "G held: Player 2 from x $now to x $back"
[ "$back" -ge $((now + 24)) ] || fail "Player 2 did not walk right on G"

xdotool key F4
for _ in $(seq 50); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$game_pid" 2>/dev/null && fail "F4 did not end the game"
wait "$game_pid"
code=$?
game_pid=""
[ "$code" -eq 0 ] || fail "the game ended with status $code after F4"
echo "F4 ended the game"

echo "== the window at scale 2"
start_game QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2
shot scaled
read -r width height <<<"$(size_of scaled)"
[ "$width" -eq 1280 ] || fail "the scaled window is $width wide, not 1280"
[ "$height" -gt 800 ] || fail "the scaled window is $height high"
convert "$work/scaled.png" -crop "1280x800+0+$((height - 800))" +repage "$work/client.png"
convert "$work/client.png" -sample 50% -sample 200% "$work/blocks.png"
uneven=$(compare -metric AE "$work/client.png" "$work/blocks.png" null: 2>&1 | cut -d' ' -f1)
colours=$(identify -format '%k' "$work/client.png")
echo "scaled client area 1280 x 800: $colours colours, $uneven pixels outside uniform 2 x 2 blocks"
[ "$uneven" -eq 0 ] || fail "the doubled image is not made of crisp 2 x 2 blocks"
[ "$colours" -gt 8 ] || fail "the doubled image shows no picture"
stop_game

echo "== the window at scale 1.5"
start_game QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1.5
shot between
read -r width height <<<"$(size_of between)"
[ "$width" -eq 960 ] || fail "the window at 1.5 is $width wide, not 960"
convert "$work/between.png" -crop "960x600+0+$((height - 600))" +repage "$work/client.png"
# The stage's top row reaches both sides of the client area but for the 8
# black columns the stage leaves at each side (12 device pixels at 1.5): no
# black frame.
top_row=$(convert "$work/client.png" -crop 960x1+0+0 +repage -threshold 0 -depth 8 txt:- |
  awk -F'[,:]' 'NR > 1 && /#FFFFFF/ { if (first == "") first = $1; last = $1 } END { print first "-" last }')
echo "scaled client area 960 x 600, the top row's picture spans x $top_row"
[ "$top_row" = "12-947" ] || fail "the picture does not fill the client area at 1.5: its top row spans x $top_row"
# Each game pixel shows in every device pixel wholly inside it: sampling those
# gives the game's 640 x 400 picture, which enlarged and reduced the same way
# gives the client area back, but for the rounding of blended pixels.
convert "$work/client.png" -sample 640x400 -sample 200% -filter box -resize 960x600 "$work/again.png"
off=$(compare -metric AE -fuzz 2% "$work/client.png" "$work/again.png" null: 2>&1 | cut -d' ' -f1)
echo "device pixels off the sharp-bilinear picture: $off"
[ "$off" -le 100 ] || fail "the picture at 1.5 is not crisp game pixels with blended edges ($off pixels off)"
stop_game

if [ -n "$close_request" ]; then
  echo "== closing the window with the result box open"
  start_game QT_QPA_PLATFORM=xcb
  shot select
  xdotool key F2
  sleep 1.5
  # Player 2 walks off the floor; D is let go while the result box has the keyboard.
  xdotool keydown d
  wait_for_box || fail "no result box after walking off the floor"
  xdotool keyup d
  xdotool windowfocus --sync "$box_wid"
  xdotool key Return
  sleep 0.5
  xdotool windowfocus --sync "$wid"
  xdotool key F2
  sleep 1.5
  shot next_bout
  start=$(player2_at next_bout)
  sleep 0.7
  shot next_bout_later
  later=$(player2_at next_bout_later)
  echo "the next bout: Player 2 at x $start, then at x $later"
  # The stance sways a pixel or two; a walk covers some 50 in that time.
  [ "$later" -ge $((start - 8)) ] && [ "$later" -le $((start + 8)) ] ||
    fail "D stayed pressed across the result box: Player 2 walks on its own"

  xdotool keydown d
  wait_for_box || fail "no result box after the second bout"
  xdotool keyup d
  "$close_request" "$wid" || fail "the close request was not sent"
  wait_for_end
  [ "$code" = 0 ] || fail "closing the window with the result box open left the game $code"
  echo "the close request ended the game"

  echo "== closing the window with the start-up error box open"
  mkdir "$work/empty"
  (cd "$work/empty" && exec env QT_QPA_PLATFORM=xcb "$game") 2>"$work/game.log" &
  game_pid=$!
  for _ in $(seq 100); do
    wid=""
    for w in $(xdotool search --onlyvisible --name '^KARSTEneLUMDRA$' 2>/dev/null); do
      [ "$(xdotool getwindowgeometry "$w" | grep -o 'Geometry: [0-9]*' | cut -d' ' -f2)" = 640 ] && wid=$w
    done
    [ -n "$wid" ] && wait_for_box && break
    sleep 0.1
  done
  [ -n "$wid" ] && [ -n "$box_wid" ] || fail "no start-up error box without the sheet: $(cat "$work/game.log")"
  "$close_request" "$wid" || fail "the close request was not sent"
  wait_for_end
  [ "$code" = 1 ] || fail "closing the window with the start-up error open left the game $code"
  echo "the close request ended the game with status 1"
fi

echo "PASS"
