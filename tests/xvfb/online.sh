#!/usr/bin/env bash
# Two real game windows on one virtual X server play a bout online over
# 127.0.0.1: the host's Player 1 walks in and kicks until the guest's Player 2
# is out; both windows then show the result. Killing the host leaves the guest
# with one message and its offline game.
# With RELAY, the two meet through a room of a relay on 127.0.0.1 instead: the
# creator's code read from its status line, typed into the guest's command line.
#   online.sh GAME [RELAY]     run in a folder that holds KNLumdra.bmp
# Exits 0 when every check holds, 1 on the first failed one, 77 when a tool is missing.
set -u

game=$1
relay=${2:-}
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (scripts/setup.sh installs xvfb and xdotool)"
    exit 77
  fi
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  for f in "$work"/*.log; do echo "--- $f"; cat "$f"; done
  exit 1
}

Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
export QT_QPA_PLATFORM=xcb

# window_named PATTERN: the id of the visible window whose title matches, waiting up to 10 s.
window_named() {
  timeout 10 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1
}

# boxes: how many result or fault boxes (titled just "KARSTEneLUMDRA") are open.
boxes() {
  xdotool search --onlyvisible --name '^KARSTEneLUMDRA$' 2>/dev/null | wc -l
}

path=""
if [ -n "$relay" ]; then
  "$relay" --bind 127.0.0.1 --port 0 2>"$work/relay.log" &
  pids+=($!)
  relay_port=""
  for _ in $(seq 100); do
    relay_port=$(grep -o 'UDP port [0-9]*' "$work/relay.log" | head -1 | awk '{print $3}')
    [ -n "$relay_port" ] && break
    sleep 0.1
  done
  [ -n "$relay_port" ] || fail "the relay did not report its port"
  "$game" --create-room --relay "127.0.0.1:$relay_port" 2>"$work/host.log" &
  host_pid=$!
  pids+=($host_pid)
  code=""
  for _ in $(seq 100); do
    code=$(sed -n 's/^karstenelumdra: room \([A-Z0-9-]*\)$/\1/p' "$work/host.log" | head -1)
    [ -n "$code" ] && break
    sleep 0.1
  done
  [ -n "$code" ] || fail "the creator did not show its room's code"
  path=", direct"
else
  "$game" --host 127.0.0.1:0 2>"$work/host.log" &
  host_pid=$!
  pids+=($host_pid)
  port=""
  for _ in $(seq 100); do
    port=$(grep -o 'UDP port [0-9]*' "$work/host.log" | head -1 | awk '{print $3}')
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || fail "the host did not report its port"
fi
host_wid=$(window_named '^KARSTEneLUMDRA — ﾈｯﾄ 1P')
[ -n "$host_wid" ] || fail "no host window"

if [ -n "$relay" ]; then
  "$game" --join-room "$code" --relay "127.0.0.1:$relay_port" 2>"$work/guest.log" &
else
  "$game" --join "127.0.0.1:$port" 2>"$work/guest.log" &
fi
guest_pid=$!
pids+=($guest_pid)
guest_wid=$(window_named "^KARSTEneLUMDRA — ﾈｯﾄ 2P, [0-9]* ms$path\$")
[ -n "$guest_wid" ] || fail "the guest's title never showed the round trip"
window_named "^KARSTEneLUMDRA — ﾈｯﾄ 1P, [0-9]* ms$path\$" >/dev/null || fail "the host's title never showed the round trip"
echo "connected: '$(xdotool getwindowname "$host_wid")' and '$(xdotool getwindowname "$guest_wid")'"

xdotool windowfocus --sync "$host_wid"
sleep 0.3
xdotool key F2
sleep 1.5  # the FIGHT banner
# Player 1 (NumLock off: keypad 4 sends KP_Left, keypad 2 KP_Down) walks left
# and kicks, again and again, until Player 2 goes down for good.
for _ in $(seq 40); do
  [ "$(boxes)" -ge 2 ] && break
  xdotool keydown KP_Left; sleep 0.35; xdotool keyup KP_Left
  xdotool keydown KP_Down; sleep 0.45; xdotool keyup KP_Down
  sleep 0.2
done
for _ in $(seq 100); do [ "$(boxes)" -ge 2 ] && break; sleep 0.1; done
[ "$(boxes)" -eq 2 ] || fail "the bout did not end with a result box in both windows ($(boxes) open)"
echo "both windows show the result"
for box in $(xdotool search --onlyvisible --name '^KARSTEneLUMDRA$'); do
  xdotool windowfocus --sync "$box" key Return
  sleep 0.2
done
for _ in $(seq 50); do [ "$(boxes)" -eq 0 ] && break; sleep 0.1; done
[ "$(boxes)" -eq 0 ] || fail "the result boxes did not close"
xdotool getwindowname "$guest_wid" | grep -q 'ﾈｯﾄ 2P' || fail "the guest is no longer connected after the bout"

kill -9 "$host_pid"
# Offline again, the guest's own window is titled just "KARSTEneLUMDRA" too,
# beside its one message box.
for _ in $(seq 100); do [ "$(boxes)" -ge 2 ] && break; sleep 0.1; done
[ "$(boxes)" -eq 2 ] || fail "the guest did not report the lost host"
[ "$(xdotool getwindowname "$guest_wid")" = "KARSTEneLUMDRA" ] || fail "the guest's title is not back to offline"
grep -q 'silent for 5 s' "$work/guest.log" || fail "the guest's message does not say the host fell silent"
for box in $(xdotool search --onlyvisible --name '^KARSTEneLUMDRA$'); do
  [ "$box" = "$guest_wid" ] || xdotool windowfocus --sync "$box" key Return
done
for _ in $(seq 50); do [ "$(boxes)" -eq 1 ] && break; sleep 0.1; done
[ "$(boxes)" -eq 1 ] || fail "the message box did not close"
kill -0 "$guest_pid" 2>/dev/null || fail "the guest's game did not survive"
echo "the guest is back offline after the host was lost"
exit 0
