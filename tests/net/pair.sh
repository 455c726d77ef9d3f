#!/usr/bin/env bash
# Two simulator processes play whole matches over 127.0.0.1 through the link
# emulator (DELAY ms each way, 20 ms jitter, 10 % of the inputs lost). Both
# traces of the confirmed ticks must be the same, byte for byte, and equal to
# the offline trace of the two key scripts merged. With "garbage", random
# datagrams rain on the host's port all the while, and change nothing.
#   pair.sh SIM DATA_DIR DELAY_MS [garbage]
set -uo pipefail
SIM=$1
data=$2
delay=$3
garbage=${4:-}
here=$(dirname "$0")
. "$here/lib.sh"
work=$(mktemp -d)
trap 'kill -9 ${host_pid:-} ${guest_pid:-} ${rain_pid:-} 2>/dev/null; rm -rf "$work"' EXIT

common=(--trace --tick-ms 10 --net-delay "$delay" --net-jitter 20 --net-loss 0.1)
start_host "$work/host.out" "$work/host.err" "${common[@]}" --seed 4 --p1 myu --matches 2 \
  --keys "$data/host.keys" || exit 1
"$SIM" --join "127.0.0.1:$port" "${common[@]}" --p2 zan --keys "$data/guest.keys" \
  >"$work/guest.out" 2>"$work/guest.err" &
guest_pid=$!
if [ "$garbage" = garbage ]; then
  (
    for _ in $(seq 300); do
      head -c $((RANDOM % 1400 + 1)) /dev/urandom >/dev/udp/127.0.0.1/"$port" 2>/dev/null
      sleep 0.01
    done
  ) &
  rain_pid=$!
fi
wait_bounded "$guest_pid" 120
guest_rc=$rc
wait_bounded "$host_pid" 20
host_rc=$rc
if [ "$host_rc" -ne 0 ] || [ "$guest_rc" -ne 0 ]; then
  echo "host exit $host_rc, guest exit $guest_rc" >&2
  cat "$work/host.err" "$work/guest.err" >&2
  exit 1
fi

# The merged script: the host's events first within each tick, as the trace lists them.
cat "$data/host.keys" "$data/guest.keys" >"$work/merged.keys"
"$SIM" --trace --seed 4 --p1 myu --p2 zan --matches 2 --keys "$work/merged.keys" >"$work/offline.out" || exit 1

status=0
cmp "$work/host.out" "$work/guest.out" || status=1
cmp "$work/offline.out" "$work/host.out" || status=1
[ "$(grep -c '"event":"end"' "$work/host.out")" -eq 2 ] || { echo "two whole matches expected" >&2; status=1; }
exit $status
