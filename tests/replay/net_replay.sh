#!/usr/bin/env bash
# A networked bout over 127.0.0.1 through the link emulator, each side keeping
# it as a replay: both replays play back to the very trace the players
# confirmed, and to the frames of the same bout played offline.
#   net_replay.sh SIM DATA_DIR
set -uo pipefail
SIM=$1
data=$2
here=$(dirname "$0")
. "$here/../net/lib.sh"
work=$(mktemp -d)
trap 'kill -9 ${host_pid:-} ${guest_pid:-} 2>/dev/null; rm -rf "$work"' EXIT

common=(--trace --tick-ms 10 --net-delay 40 --net-jitter 20 --net-loss 0.1)
start_host "$work/host.out" "$work/host.err" "${common[@]}" --seed 4 --p1 myu --keys "$data/host.keys" \
  --save-replay "$work/host.knlr" || exit 1
"$SIM" --join "127.0.0.1:$port" "${common[@]}" --p2 zan --keys "$data/guest.keys" \
  --save-replay "$work/guest.knlr" >"$work/guest.out" 2>"$work/guest.err" &
guest_pid=$!
wait_bounded "$guest_pid" 120
guest_rc=$rc
wait_bounded "$host_pid" 20
host_rc=$rc
if [ "$host_rc" -ne 0 ] || [ "$guest_rc" -ne 0 ]; then
  echo "host exit $host_rc, guest exit $guest_rc" >&2
  cat "$work/host.err" "$work/guest.err" >&2
  exit 1
fi

status=0
for side in host guest; do
  "$SIM" --replay "$work/$side.knlr" --trace >"$work/$side.replayed" || { echo "$side: replay failed" >&2; status=1; }
  cmp "$work/host.out" "$work/$side.replayed" || { echo "$side: the replay's trace differs" >&2; status=1; }
done
cmp "$work/host.knlr" "$work/guest.knlr" || { echo "the two sides kept different replays" >&2; status=1; }

# The frames of the replay are those of the bout played offline from both scripts.
cat "$data/host.keys" "$data/guest.keys" >"$work/merged.keys"
"$SIM" --quiet --seed 4 --p1 myu --p2 zan --keys "$work/merged.keys" --frames "$work/offline" >/dev/null || exit 1
"$SIM" --quiet --replay "$work/host.knlr" --frames "$work/replayed" >/dev/null || exit 1
diff -r "$work/offline" "$work/replayed" >/dev/null || { echo "the replay's frames differ" >&2; status=1; }
[ "$(ls "$work/offline" | wc -l)" -gt 10 ] || { echo "too few frames" >&2; status=1; }
exit $status
