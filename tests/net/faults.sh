#!/usr/bin/env bash
# Faults of a networked run, each bounded in time:
#   refused   a host that is gone: the guest says so in one line, exit 2
#   full      a second guest is turned away (exit 2); then the first guest is
#             killed mid-bout and the host reports it lost (exit 1)
#   host-lost the host is killed mid-bout; the guest reports it (exit 1)
#   desync    the guest's game is put out of step; both sides stop with one
#             line (exit 1) and write both states to a report
#   slow-goodbye  the host's sends are slow, jittery and lossy: its goodbye
#             still reaches the guest, and both end the run with exit 0
#   stopped   the guest is stopped for 7 s: the host gives up on it after 5 s,
#             and the guest, once running again, says the link was lost and
#             leaves at once (exit 1)
#   faults.sh SIM DATA_DIR MODE
set -uo pipefail
SIM=$1
data=$2
mode=$3
here=$(dirname "$0")
. "$here/lib.sh"
work=$(mktemp -d)
trap 'kill -9 ${host_pid:-} ${guest_pid:-} 2>/dev/null; rm -rf "$work"' EXIT

fail() {
  echo "$*" >&2
  for f in "$work"/*.err; do echo "--- $f" >&2; cat "$f" >&2; done
  exit 1
}

# last_line FILE PATTERN: the error line a run ends with.
last_line() {
  tail -n 1 "$1" | grep -q "$2" || fail "the last line of $1 does not match \"$2\""
}

# in_bout FILE: waits until the trace shows fight ticks.
in_bout() {
  for _ in $(seq 200); do
    [ "$(grep -c '"tick"' "$1" 2>/dev/null)" -ge 20 ] && return 0
    sleep 0.05
  done
  fail "no bout started"
}

long=(--trace --tick-ms 20 --matches 50)
case "$mode" in
  refused)
    start_host "$work/host.out" "$work/host.err" "${long[@]}" || exit 1
    kill -9 "$host_pid"
    wait "$host_pid" 2>/dev/null
    "$SIM" --join "127.0.0.1:$port" --quiet >"$work/guest.out" 2>"$work/guest.err" &
    guest_pid=$!
    wait_bounded "$guest_pid" 15
    [ "$rc" -eq 2 ] || fail "a join without a host exits $rc, not 2"
    last_line "$work/guest.err" "no answer from 127.0.0.1:$port"
    [ ! -s "$work/guest.out" ] || fail "stdout is not empty"
    ;;
  full)
    start_host "$work/host.out" "$work/host.err" "${long[@]}" --keys "$data/host.keys" || exit 1
    "$SIM" --join "127.0.0.1:$port" --trace --tick-ms 20 --keys "$data/guest.keys" \
      >"$work/guest.out" 2>"$work/guest.err" &
    guest_pid=$!
    in_bout "$work/host.out"
    "$SIM" --join "127.0.0.1:$port" --quiet >"$work/third.out" 2>"$work/third.err"
    third_rc=$?
    [ "$third_rc" -eq 2 ] || fail "a second guest exits $third_rc, not 2"
    last_line "$work/third.err" "full"
    kill -9 "$guest_pid"
    wait "$guest_pid" 2>/dev/null
    guest_pid=""
    wait_bounded "$host_pid" 15
    [ "$rc" -eq 1 ] || fail "the host of a lost guest exits $rc, not 1"
    last_line "$work/host.err" "silent for 5 s"
    ;;
  host-lost)
    start_host "$work/host.out" "$work/host.err" "${long[@]}" --keys "$data/host.keys" || exit 1
    "$SIM" --join "127.0.0.1:$port" --trace --tick-ms 20 --keys "$data/guest.keys" \
      >"$work/guest.out" 2>"$work/guest.err" &
    guest_pid=$!
    in_bout "$work/guest.out"
    kill -9 "$host_pid"
    wait "$host_pid" 2>/dev/null
    host_pid=""
    wait_bounded "$guest_pid" 15
    [ "$rc" -eq 1 ] || fail "the guest of a lost host exits $rc, not 1"
    last_line "$work/guest.err" "silent for 5 s"
    grep -q waiting "$work/guest.err" || fail "the guest never showed it was waiting"
    ;;
  desync)
    sheet="$(pwd)/KNLumdra.bmp"
    cd "$work" || exit 1  # where the reports land
    start_host "$work/host.out" "$work/host.err" "${long[@]}" --sheet "$sheet" --keys "$data/host.keys" || exit 1
    "$SIM" --join "127.0.0.1:$port" --desync-at 30 --trace --tick-ms 20 --sheet "$sheet" \
      --keys "$data/guest.keys" \
      >"$work/guest.out" 2>"$work/guest.err" &
    guest_pid=$!
    wait_bounded "$guest_pid" 15
    [ "$rc" -eq 1 ] || fail "the guest of a desync exits $rc, not 1"
    wait_bounded "$host_pid" 15
    [ "$rc" -eq 1 ] || fail "the host of a desync exits $rc, not 1"
    for side in host guest; do
      last_line "$work/$side.err" "desync at tick [0-9]*: both states are in karstenelumdra-desync-[0-9]*-$side.json"
      report=$(ls "$work"/karstenelumdra-desync-*-"$side".json 2>/dev/null | head -1)
      [ -n "$report" ] || fail "no report from the $side"
      [ "$(grep -c '"side":"host"' "$report")" -eq 1 ] && [ "$(grep -c '"side":"guest"' "$report")" -eq 1 ] ||
        fail "the $side's report does not hold both states"
    done
    ;;
  slow-goodbye)
    slow=(--trace --tick-ms 20 --net-delay 300 --net-jitter 40 --net-loss 0.2)
    start_host "$work/host.out" "$work/host.err" "${slow[@]}" --cpu watch --matches 2 --ticks 150 || exit 1
    "$SIM" --join "127.0.0.1:$port" --trace --tick-ms 20 >"$work/guest.out" 2>"$work/guest.err" &
    guest_pid=$!
    wait_bounded "$guest_pid" 60
    [ "$rc" -eq 0 ] || fail "the guest of a run ended over a slow link exits $rc, not 0"
    wait_bounded "$host_pid" 15
    [ "$rc" -eq 0 ] || fail "the host of a run ended over a slow link exits $rc, not 0"
    cmp "$work/host.out" "$work/guest.out" || fail "the two traces differ"
    ;;
  stopped)
    start_host "$work/host.out" "$work/host.err" "${long[@]}" --keys "$data/host.keys" || exit 1
    "$SIM" --join "127.0.0.1:$port" --trace --tick-ms 20 --keys "$data/guest.keys" \
      >"$work/guest.out" 2>"$work/guest.err" &
    guest_pid=$!
    in_bout "$work/guest.out"
    kill -STOP "$guest_pid"
    sleep 7
    kill -CONT "$guest_pid"
    wait_bounded "$guest_pid" 2
    [ "$rc" -eq 1 ] || fail "the stopped guest exits $rc, not 1 within 2 s"
    last_line "$work/guest.err" "this side was stopped for 7 s: the link to the other side was lost"
    wait_bounded "$host_pid" 5
    [ "$rc" -eq 1 ] || fail "the host of a stopped guest exits $rc, not 1"
    last_line "$work/host.err" "silent for 5 s"
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac
exit 0
