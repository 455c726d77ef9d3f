#!/usr/bin/env bash
# Spectators of a networked run over 127.0.0.1: eight watch from the start and
# their traces are the players' confirmed trace, byte for byte; one that comes
# in during the first bout gets its ticks so far, catches up and sees the
# same trace whole; one that stalls (stopped by a signal) holds nobody up.
# Every wait is bounded.
#   spectators.sh SIM DATA_DIR
set -uo pipefail
SIM=$1
data=$2
here=$(dirname "$0")
. "$here/../net/lib.sh"
work=$(mktemp -d)
pids=()
trap 'kill -9 ${host_pid:-} ${guest_pid:-} "${pids[@]}" ${late_pid:-} ${stalled_pid:-} 2>/dev/null; rm -rf "$work"' EXIT

common=(--trace --tick-ms 20 --net-delay 20 --net-jitter 10 --net-loss 0.1)
start_host "$work/host.out" "$work/host.err" "${common[@]}" --seed 4 --p1 myu --matches 2 \
  --keys "$data/host.keys" --spectators 127.0.0.1:0 || exit 1
watch_port=""
for _ in $(seq 100); do
  watch_port=$(grep -o 'spectators watch on UDP port [0-9]*' "$work/host.err" | awk '{print $6}')
  [ -n "$watch_port" ] && break
  sleep 0.05
done
[ -n "$watch_port" ] || { echo "the host named no spectators' port" >&2; cat "$work/host.err" >&2; exit 1; }

watching() {  # watching ERR: the spectator has connected
  for _ in $(seq 100); do
    grep -q watching "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "a spectator did not connect" >&2
  return 1
}

for n in 1 2 3 4 5 6 7 8; do
  "$SIM" --watch "127.0.0.1:$watch_port" --trace >"$work/spectator$n.out" 2>"$work/spectator$n.err" &
  pids+=($!)
done
"$SIM" --watch "127.0.0.1:$watch_port" --trace >/dev/null 2>"$work/stalled.err" &
stalled_pid=$!
for n in 1 2 3 4 5 6 7 8; do watching "$work/spectator$n.err" || exit 1; done
watching "$work/stalled.err" || exit 1
kill -STOP "$stalled_pid"

"$SIM" --join "127.0.0.1:$port" "${common[@]}" --p2 zan --keys "$data/guest.keys" \
  >"$work/guest.out" 2>"$work/guest.err" &
guest_pid=$!
# The late one comes in a second into the first bout, which lasts some 220 ticks of 20 ms.
for _ in $(seq 200); do
  grep -q 'connected' "$work/guest.err" 2>/dev/null && break
  sleep 0.02
done
sleep 1
"$SIM" --watch "127.0.0.1:$watch_port" --trace >"$work/late.out" 2>"$work/late.err" &
late_pid=$!

wait_bounded "$guest_pid" 120
guest_rc=$rc
wait_bounded "$host_pid" 30
host_rc=$rc
if [ "$host_rc" -ne 0 ] || [ "$guest_rc" -ne 0 ]; then
  echo "host exit $host_rc, guest exit $guest_rc" >&2
  cat "$work/host.err" "$work/guest.err" >&2
  exit 1
fi

status=0
for n in 1 2 3 4 5 6 7 8; do
  wait_bounded "${pids[$((n - 1))]}" 20
  [ "$rc" -eq 0 ] || { echo "spectator $n exit $rc" >&2; cat "$work/spectator$n.err" >&2; status=1; }
  cmp "$work/host.out" "$work/spectator$n.out" || { echo "spectator $n saw another trace" >&2; status=1; }
done
wait_bounded "$late_pid" 20
[ "$rc" -eq 0 ] || { echo "the late spectator exit $rc" >&2; cat "$work/late.err" >&2; status=1; }
cmp "$work/host.out" "$work/late.out" ||
  { echo "the late spectator did not catch up with the first bout" >&2; status=1; }
[ "$(grep -c '"event":"end"' "$work/host.out")" -eq 2 ] || { echo "two whole matches expected" >&2; status=1; }
exit $status
