# Shared by the room tests: a relay, a room's creator and its guest, each
# possibly inside a network namespace (the arrays in_relay, in_creator and
# in_guest hold the prefix that runs a command there). Every wait is bounded.
in_relay=()
in_creator=()
in_guest=()

# start_relay ERR ARGS...: the relay in the background; sets relay_pid and relay_port.
start_relay() {
  local err=$1
  shift
  "${in_relay[@]}" "$RELAY" "$@" 2>"$err" &
  relay_pid=$!
  relay_port=""
  for _ in $(seq 100); do
    relay_port=$(grep -o 'listening on UDP port [0-9]*' "$err" 2>/dev/null | awk '{print $5}')
    [ -n "$relay_port" ] && return 0
    kill -0 "$relay_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "the relay did not report its port:" >&2
  cat "$err" >&2
  return 1
}

# create_room OUT ERR RELAY ARGS...: the creator in the background; sets creator_pid and code.
create_room() {
  local out=$1 err=$2 relay=$3
  shift 3
  "${in_creator[@]}" "$SIM" --create-room --relay "$relay" "$@" >"$out" 2>"$err" &
  creator_pid=$!
  code=""
  for _ in $(seq 100); do
    code=$(sed -n 's/^room \([A-Z0-9-]*\)$/\1/p' "$err" 2>/dev/null | head -1)
    [ -n "$code" ] && return 0
    kill -0 "$creator_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "the creator did not print its room's code:" >&2
  cat "$err" >&2
  return 1
}

# join_room OUT ERR RELAY CODE ARGS...: the guest in the background; sets guest_pid.
join_room() {
  local out=$1 err=$2 relay=$3 room=$4
  shift 4
  "${in_guest[@]}" "$SIM" --join-room "$room" --relay "$relay" "$@" >"$out" 2>"$err" &
  guest_pid=$!
}

# same_as_offline DATA_DIR CREATOR_OUT GUEST_OUT WORK: both traces equal the offline run of the merged scripts.
same_as_offline() {
  local data=$1 a=$2 b=$3 work=$4
  cat "$data/host.keys" "$data/guest.keys" >"$work/merged.keys"
  "$SIM" --trace --seed 4 --p1 myu --p2 zan --matches 2 --keys "$work/merged.keys" >"$work/offline.out" || return 1
  cmp "$a" "$b" || return 1
  cmp "$work/offline.out" "$a" || return 1
  [ "$(grep -c '"event":"end"' "$a")" -eq 2 ] || { echo "two whole matches expected" >&2; return 1; }
}
