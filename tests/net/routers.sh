#!/usr/bin/env bash
# Rooms across home routers, made of network namespaces on this machine: the
# relay on an "internet" of the test's own (198.18.0.0/15), each player in a
# home network (both homes 10.0.0.0/24, both players at 10.0.0.2) behind a
# namespace that masquerades like a home router and, like one, drops
# unsolicited datagrams from outside. Two simulators play two whole matches;
# both traces must be identical and equal to the offline run.
#   cone        plain masquerade on both routers: the direct path is found
#   random-one  one router gives random source ports: the relay carries it
#   random-both both routers do: the relay carries it
#   one-router  both players behind one router: the path inside the home
#   restart     the relay is stopped and started again mid-bout: the direct path goes on
#   watch-cone  a spectator behind a third router watches by the room's code: the
#               direct path to the host's spectators' port is found, its trace is theirs
#   watch-random  the spectator's router gives random source ports: no path opens
#               to the spectators' port, the relay carries the watch, its trace is theirs
#   routers.sh SIM RELAY DATA_DIR CASE
# Needs root for the namespaces; without it, says so and exits 77 (skipped).
set -uo pipefail
SIM=$1
RELAY=$2
data=$3
case_name=$4
here=$(dirname "$0")
. "$here/lib.sh"
. "$here/room_lib.sh"

skip() {
  echo "SKIP: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "the router tests make network namespaces, which needs root"
command -v nft >/dev/null || skip "nft (Debian's nftables) is not installed"
tag=knl$$
inet=${tag}i ra=${tag}ra rb=${tag}rb ha=${tag}ha hb=${tag}hb rc=${tag}rc hc=${tag}hc
ip netns add "$inet" 2>/dev/null || skip "no network namespace can be made here"
work=$(mktemp -d)
cleanup() {
  { kill -9 ${relay_pid:-} ${creator_pid:-} ${guest_pid:-} ${spectator_pid:-}; wait; } 2>/dev/null
  for ns in "$inet" "$ra" "$rb" "$ha" "$hb" "$rc" "$hc"; do ip netns del "$ns" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "$*" >&2
  for f in "$work"/*.err; do echo "--- $f" >&2; cat "$f" >&2; done
  exit 1
}
run() { "$@" || fail "setting up the networks failed at: $*"; }

# What the test needs of the kernel, tried once: a veth pair, a bridge, nftables' NAT.
ip -n "$inet" link add name probe0 type veth peer probe1 2>/dev/null || skip "veth pairs cannot be made here"
ip -n "$inet" link del probe0
ip -n "$inet" link add name probebr type bridge 2>/dev/null || skip "bridges cannot be made here"
ip -n "$inet" link del probebr
printf 'table ip probe {\n chain p { type nat hook postrouting priority srcnat; masquerade random; }\n}\n' |
  ip netns exec "$inet" nft -f - 2>/dev/null || skip "nftables' masquerade does not work here"
ip netns exec "$inet" nft delete table ip probe

# The internet: one bridge, the relay on it at 198.18.0.1.
run ip -n "$inet" link add name web type bridge
run ip -n "$inet" addr add 198.18.0.1/15 dev web
run ip -n "$inet" link set web up
run ip -n "$inet" link set lo up

# router NS WAN_ADDRESS RANDOM: a home router on the internet with its home on "lan".
router() {
  local ns=$1 wan=$2 random=$3
  run ip netns add "$ns"
  run ip link add name wan netns "$ns" type veth peer "up-$ns" netns "$inet"
  run ip -n "$inet" link set "up-$ns" master web up
  run ip -n "$ns" addr add "$wan/15" dev wan
  run ip -n "$ns" link set wan up
  run ip -n "$ns" link set lo up
  run ip -n "$ns" link add name lan type bridge
  run ip -n "$ns" addr add 10.0.0.1/24 dev lan
  run ip -n "$ns" link set lan up
  run ip netns exec "$ns" sysctl -qw net.ipv4.ip_forward=1
  run ip netns exec "$ns" nft -f - <<NFT
table ip home {
  chain postrouting {
    type nat hook postrouting priority srcnat; policy accept;
    oifname "wan" masquerade $random
  }
  chain forward {
    type filter hook forward priority filter; policy drop;
    iifname "lan" accept
    ct state established,related accept
  }
  chain input {
    type filter hook input priority filter; policy accept;
    iifname "wan" ct state new drop
  }
}
NFT
}

# home NS ROUTER ADDRESS: a player's machine on the router's home network.
home() {
  local ns=$1 router_ns=$2 address=$3
  run ip netns add "$ns"
  run ip link add name eth netns "$ns" type veth peer "to-$ns" netns "$router_ns"
  run ip -n "$router_ns" link set "to-$ns" master lan up
  run ip -n "$ns" addr add "$address/24" dev eth
  run ip -n "$ns" link set eth up
  run ip -n "$ns" link set lo up
  run ip -n "$ns" route add default via 10.0.0.1
}

case "$case_name" in
  cone | restart)
    router "$ra" 198.18.1.1 ""
    router "$rb" 198.18.2.1 ""
    home "$ha" "$ra" 10.0.0.2
    home "$hb" "$rb" 10.0.0.2
    path="direct to 198.18."
    ;;
  random-one)
    router "$ra" 198.18.1.1 ""
    router "$rb" 198.18.2.1 random
    home "$ha" "$ra" 10.0.0.2
    home "$hb" "$rb" 10.0.0.2
    path="through the relay at 198.18.0.1"
    ;;
  random-both)
    router "$ra" 198.18.1.1 random
    router "$rb" 198.18.2.1 random
    home "$ha" "$ra" 10.0.0.2
    home "$hb" "$rb" 10.0.0.2
    path="through the relay at 198.18.0.1"
    ;;
  watch-cone | watch-random)
    router "$ra" 198.18.1.1 ""
    router "$rb" 198.18.2.1 ""
    router "$rc" 198.18.3.1 "$([ "$case_name" = watch-random ] && echo random)"
    home "$ha" "$ra" 10.0.0.2
    home "$hb" "$rb" 10.0.0.2
    home "$hc" "$rc" 10.0.0.2
    path="direct to 198.18."
    ;;
  one-router)
    router "$ra" 198.18.1.1 ""
    home "$ha" "$ra" 10.0.0.2
    home "$hb" "$ra" 10.0.0.3
    path="direct to 10.0.0."
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac

in_relay=(ip netns exec "$inet")
in_creator=(ip netns exec "$ha")
in_guest=(ip netns exec "$hb")
start_relay "$work/relay.err" --port 7771 || fail "no relay"
common=(--trace --tick-ms 10)
spectators=()
case "$case_name" in watch-*) spectators=(--spectators 0) ;; esac
create_room "$work/creator.out" "$work/creator.err" 198.18.0.1 "${common[@]}" --seed 4 --p1 myu --matches 2 \
  --keys "$data/host.keys" "${spectators[@]}" || fail "no room"
case "$case_name" in
  watch-*)
    ip netns exec "$hc" "$SIM" --watch-room "$code" --relay 198.18.0.1 --trace >"$work/spectator.out" \
      2>"$work/spectator.err" &
    spectator_pid=$!
    for _ in $(seq 200); do grep -q watching "$work/spectator.err" 2>/dev/null && break; sleep 0.05; done
    watched="at 198.18.1.1:"
    [ "$case_name" = watch-random ] && watched="through the relay at 198.18.0.1:"
    grep -q "watching room $code $watched" "$work/spectator.err" || fail "the spectator is not watching $watched"
    ;;
esac
join_room "$work/guest.out" "$work/guest.err" 198.18.0.1 "$code" "${common[@]}" --p2 zan --keys "$data/guest.keys"

if [ "$case_name" = restart ]; then
  for _ in $(seq 200); do [ "$(grep -c '"tick"' "$work/guest.out" 2>/dev/null)" -ge 20 ] && break; sleep 0.05; done
  [ "$(grep -c '"tick"' "$work/guest.out")" -ge 20 ] || fail "no bout started"
  kill -TERM "$relay_pid"
  wait_bounded "$relay_pid" 5
  start_relay "$work/relay2.err" --port 7771 || fail "the relay did not start again"
fi

wait_bounded "$guest_pid" 60
guest_rc=$rc
wait_bounded "$creator_pid" 20
[ "$guest_rc" -eq 0 ] && [ "$rc" -eq 0 ] || fail "creator exit $rc, guest exit $guest_rc"
grep -q "$path" "$work/guest.err" || fail "the guest did not go $path"
grep -q "$path" "$work/creator.err" || fail "the creator did not go $path"
same_as_offline "$data" "$work/creator.out" "$work/guest.out" "$work" || fail "the traces differ"
if [ -n "${spectator_pid:-}" ]; then
  wait_bounded "$spectator_pid" 20
  [ "$rc" -eq 0 ] || fail "the spectator exits $rc"
  cmp "$work/creator.out" "$work/spectator.out" || fail "the spectator saw another trace"
fi
exit 0
