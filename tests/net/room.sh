#!/usr/bin/env bash
# Rooms through a relay on 127.0.0.1, each case bounded in time:
#   direct       create, join: the direct path; traces equal to offline
#   relay        the direct paths left untried: the relay forwards; traces equal
#   unknown      a code no room has: one line, exit 2
#   unreachable  no relay on the port: one line, exit 2
#   relay-full   a relay with room for one: a second room is refused, exit 2
#   room-full    a third player with the code of a room in play: exit 2
#   relay-lost   the relay stops during a relayed bout: both sides exit 1
#   watch        spectators by the room's code: their traces are the players'; a
#                wrong code and a room whose host lets no spectators in: one line, exit 2
#   watch-carried  the spectator leaves the direct path untried: the relay carries its
#                watch from a socket the host opens for it; its trace is the players'
#   flood        garbage, room creations and wrong codes rain on the relay while
#                a room is played through it: the bout is untouched, the relay's
#                memory stays small
#   room.sh SIM RELAY DATA_DIR MODE
set -uo pipefail
SIM=$1
RELAY=$2
data=$3
mode=$4
here=$(dirname "$0")
. "$here/lib.sh"
. "$here/room_lib.sh"
work=$(mktemp -d)
spectator_pids=()
trap '{ kill -9 ${relay_pid:-} ${creator_pid:-} ${guest_pid:-} ${third_pid:-} ${rain_pid:-} ${spectator_pids[@]:-} ${bare_pid:-}; wait; } 2>/dev/null; rm -rf "$work"' EXIT

fail() {
  echo "$*" >&2
  for f in "$work"/*.err; do echo "--- $f" >&2; cat "$f" >&2; done
  exit 1
}
last_line() {
  tail -n 1 "$1" | grep -q "$2" || fail "the last line of $1 does not match \"$2\""
}

common=(--trace --tick-ms 10)
creator=(--seed 4 --p1 myu --matches 2 --keys "$data/host.keys")
guest=(--p2 zan --keys "$data/guest.keys")

# play_pair PATH: a whole run through a room, by the path named in the status lines.
play_pair() {
  start_relay "$work/relay.err" --port 0 || exit 1
  create_room "$work/creator.out" "$work/creator.err" "127.0.0.1:$relay_port" "${common[@]}" "${creator[@]}" || exit 1
  join_room "$work/guest.out" "$work/guest.err" "127.0.0.1:$relay_port" "$(echo "$code" | tr 'A-Z' 'a-z' | tr -d -)" \
    "${common[@]}" "${guest[@]}"
  wait_bounded "$guest_pid" 60
  [ "$rc" -eq 0 ] || fail "the guest exits $rc"
  wait_bounded "$creator_pid" 20
  [ "$rc" -eq 0 ] || fail "the creator exits $rc"
  grep -q "$1" "$work/guest.err" || fail "the guest did not go $1"
  grep -q "$1" "$work/creator.err" || fail "the creator did not go $1"
  same_as_offline "$data" "$work/creator.out" "$work/guest.out" "$work" || fail "the traces differ"
}

case "$mode" in
  direct)
    play_pair "direct to 127.0.0.1"
    ;;
  relay)
    export KNL_TEST_NO_PUNCH=1
    play_pair "through the relay at 127.0.0.1:"
    kill -TERM "$relay_pid"
    wait_bounded "$relay_pid" 5
    [ "$rc" -eq 0 ] || fail "the relay exits $rc on SIGTERM"
    forwarded=$(sed -n 's/.* \([0-9]*\) datagrams forwarded$/\1/p' "$work/relay.err")
    [ "${forwarded:-0}" -gt 100 ] || fail "the relay forwarded ${forwarded:-no} datagrams"
    ;;
  unknown)
    start_relay "$work/relay.err" --port 0 || exit 1
    join_room "$work/guest.out" "$work/guest.err" "127.0.0.1:$relay_port" K7QD-M2XA --quiet
    wait_bounded "$guest_pid" 15
    [ "$rc" -eq 2 ] || fail "an unknown code exits $rc, not 2"
    one_line "$work/guest.err" "no room has this code" || fail "not one line"
    ;;
  unreachable)
    start_relay "$work/relay.err" --port 0 || exit 1
    kill -9 "$relay_pid"
    wait "$relay_pid" 2>/dev/null
    create_room "$work/creator.out" "$work/creator.err" "127.0.0.1:$relay_port" --quiet && fail "a room without a relay"
    wait_bounded "$creator_pid" 15
    [ "$rc" -eq 2 ] || fail "an unreachable relay exits $rc, not 2"
    one_line "$work/creator.err" "the relay at 127.0.0.1:$relay_port does not answer" || fail "not one line"
    ;;
  relay-full)
    start_relay "$work/relay.err" --port 0 --max-rooms 1 || exit 1
    create_room "$work/first.out" "$work/first.err" "127.0.0.1:$relay_port" --quiet || exit 1
    first_pid=$creator_pid
    create_room "$work/creator.out" "$work/creator.err" "127.0.0.1:$relay_port" --quiet && fail "a second room"
    wait_bounded "$creator_pid" 15
    [ "$rc" -eq 2 ] || fail "a full relay exits $rc, not 2"
    one_line "$work/creator.err" "the relay is full" || fail "not one line"
    kill -9 "$first_pid" 2>/dev/null
    ;;
  room-full)
    export KNL_TEST_NO_PUNCH=1
    start_relay "$work/relay.err" --port 0 || exit 1
    create_room "$work/creator.out" "$work/creator.err" "127.0.0.1:$relay_port" "${common[@]}" "${creator[@]}" || exit 1
    join_room "$work/guest.out" "$work/guest.err" "127.0.0.1:$relay_port" "$code" "${common[@]}" "${guest[@]}"
    for _ in $(seq 100); do grep -q "through the relay" "$work/guest.err" && break; sleep 0.05; done
    "$SIM" --join-room "$code" --relay "127.0.0.1:$relay_port" --quiet >"$work/third.out" 2>"$work/third.err" &
    third_pid=$!
    wait_bounded "$third_pid" 15
    [ "$rc" -eq 2 ] || fail "a third player exits $rc, not 2"
    one_line "$work/third.err" "the room already has two players" || fail "not one line"
    wait_bounded "$guest_pid" 60
    [ "$rc" -eq 0 ] || fail "the guest exits $rc after the third was turned away"
    wait_bounded "$creator_pid" 20
    [ "$rc" -eq 0 ] || fail "the creator exits $rc"
    ;;
  relay-lost)
    export KNL_TEST_NO_PUNCH=1
    start_relay "$work/relay.err" --port 0 || exit 1
    create_room "$work/creator.out" "$work/creator.err" "127.0.0.1:$relay_port" --trace --tick-ms 20 --matches 50 || exit 1
    join_room "$work/guest.out" "$work/guest.err" "127.0.0.1:$relay_port" "$code" --trace --tick-ms 20
    for _ in $(seq 200); do [ "$(grep -c '"tick"' "$work/guest.out" 2>/dev/null)" -ge 20 ] && break; sleep 0.05; done
    [ "$(grep -c '"tick"' "$work/guest.out")" -ge 20 ] || fail "no bout started"
    kill -9 "$relay_pid"
    wait_bounded "$guest_pid" 15
    [ "$rc" -eq 1 ] || fail "the guest exits $rc when the relay is lost, not 1"
    last_line "$work/guest.err" "silent for 5 s"
    wait_bounded "$creator_pid" 15
    [ "$rc" -eq 1 ] || fail "the creator exits $rc when the relay is lost, not 1"
    ;;
  watch)
    start_relay "$work/relay.err" --port 0 || exit 1
    relay="127.0.0.1:$relay_port"
    # A room whose host opened no spectators' port, made first so its creator is the bout's too.
    create_room "$work/bare.out" "$work/bare.err" "$relay" --quiet || exit 1
    bare_pid=$creator_pid
    bare_code=$code
    create_room "$work/creator.out" "$work/creator.err" "$relay" "${common[@]}" "${creator[@]}" --spectators 0 ||
      exit 1
    # By the code as shown, and as typed in lower case without the dash.
    typed=$(echo "$code" | tr 'A-Z' 'a-z' | tr -d -)
    n=0
    for as in "$code" "$typed"; do
      n=$((n + 1))
      "$SIM" --watch-room "$as" --relay "$relay" --trace >"$work/spectator$n.out" 2>"$work/spectator$n.err" &
      spectator_pids+=($!)
    done
    "$SIM" --watch-room K7QD-M2XA --relay "$relay" --trace >"$work/wrong.out" 2>"$work/wrong.err" &
    wrong_pid=$!
    "$SIM" --watch-room "$bare_code" --relay "$relay" --trace >"$work/nofeed.out" 2>"$work/nofeed.err" &
    nofeed_pid=$!
    for s in 1 2; do
      for _ in $(seq 100); do grep -q watching "$work/spectator$s.err" 2>/dev/null && break; sleep 0.05; done
      grep -q "watching room $code at 127.0.0.1:" "$work/spectator$s.err" || fail "spectator $s is not watching"
    done
    join_room "$work/guest.out" "$work/guest.err" "$relay" "$code" "${common[@]}" "${guest[@]}"
    wait_bounded "$wrong_pid" 10
    [ "$rc" -eq 2 ] || fail "a wrong code's spectator exits $rc, not 2"
    one_line "$work/wrong.err" "no room has this code" || fail "not one line"
    wait_bounded "$nofeed_pid" 10
    [ "$rc" -eq 2 ] || fail "the spectator of a room without spectators exits $rc, not 2"
    one_line "$work/nofeed.err" "room $bare_code lets no spectators in" || fail "not one line"
    wait_bounded "$guest_pid" 60
    [ "$rc" -eq 0 ] || fail "the guest exits $rc"
    wait_bounded "$creator_pid" 20
    [ "$rc" -eq 0 ] || fail "the creator exits $rc"
    same_as_offline "$data" "$work/creator.out" "$work/guest.out" "$work" || fail "the traces differ"
    for s in 1 2; do
      wait_bounded "${spectator_pids[$((s - 1))]}" 20
      [ "$rc" -eq 0 ] || fail "spectator $s exits $rc"
      cmp "$work/creator.out" "$work/spectator$s.out" || fail "spectator $s saw another trace"
    done
    grep -q "spectators watch at 127.0.0.1:" "$work/relay.err" || fail "the relay took no spectators' port"
    [ "$(grep -c "room $code: spectator " "$work/relay.err")" -eq 2 ] || fail "the relay did not introduce two"
    kill -9 "$bare_pid" 2>/dev/null
    ;;
  watch-carried)
    start_relay "$work/relay.err" --port 0 || exit 1
    relay="127.0.0.1:$relay_port"
    create_room "$work/creator.out" "$work/creator.err" "$relay" "${common[@]}" "${creator[@]}" --spectators 0 ||
      exit 1
    KNL_TEST_NO_PUNCH=1 "$SIM" --watch-room "$code" --relay "$relay" --trace >"$work/spectator1.out" \
      2>"$work/spectator1.err" &
    spectator_pids+=($!)
    for _ in $(seq 200); do grep -q watching "$work/spectator1.err" 2>/dev/null && break; sleep 0.05; done
    grep -q "watching room $code through the relay at $relay" "$work/spectator1.err" ||
      fail "the spectator is not watching through the relay"
    join_room "$work/guest.out" "$work/guest.err" "$relay" "$code" "${common[@]}" "${guest[@]}"
    wait_bounded "$guest_pid" 60
    [ "$rc" -eq 0 ] || fail "the guest exits $rc"
    wait_bounded "$creator_pid" 20
    [ "$rc" -eq 0 ] || fail "the creator exits $rc"
    same_as_offline "$data" "$work/creator.out" "$work/guest.out" "$work" || fail "the traces differ"
    wait_bounded "${spectator_pids[0]}" 20
    [ "$rc" -eq 0 ] || fail "the spectator exits $rc"
    cmp "$work/creator.out" "$work/spectator1.out" || fail "the carried spectator saw another trace"
    grep -q "room $code: spectator .* carried from 127.0.0.1:" "$work/relay.err" || fail "the relay carried nobody"
    ;;
  flood)
    export KNL_TEST_NO_PUNCH=1
    start_relay "$work/relay.err" --port 0 || exit 1
    create_room "$work/creator.out" "$work/creator.err" "127.0.0.1:$relay_port" "${common[@]}" "${creator[@]}" || exit 1
    (
      # Each from a new port of 127.0.0.1: garbage, a new room, a join with a made-up code.
      create='KNRL\x01\x01\x11\x22\x33\x44\x55\x66\x77\x88'
      for i in $(seq 400); do
        head -c $((RANDOM % 1400 + 1)) /dev/urandom >/dev/udp/127.0.0.1/"$relay_port" 2>/dev/null
        printf "$create%034d" 0 | tr 0 '\0' >/dev/udp/127.0.0.1/"$relay_port" 2>/dev/null
        printf 'KNRL\x01\x02' | cat - <(head -c 13 /dev/urandom) <(head -c 29 /dev/zero) \
          >/dev/udp/127.0.0.1/"$relay_port" 2>/dev/null
        [ $((i % 20)) -eq 0 ] && sleep 0.02
      done
    ) &
    rain_pid=$!
    rain_from=$SECONDS
    join_room "$work/guest.out" "$work/guest.err" "127.0.0.1:$relay_port" "$code" "${common[@]}" "${guest[@]}"
    wait_bounded "$guest_pid" 60
    [ "$rc" -eq 0 ] || fail "the guest exits $rc under the flood"
    wait_bounded "$creator_pid" 20
    [ "$rc" -eq 0 ] || fail "the creator exits $rc under the flood"
    same_as_offline "$data" "$work/creator.out" "$work/guest.out" "$work" || fail "the traces differ"
    wait_bounded "$rain_pid" 30
    rain_seconds=$((SECONDS - rain_from + 1))
    kill -0 "$relay_pid" 2>/dev/null || fail "the relay did not survive the flood"
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$relay_pid/status")
    [ "$rss" -lt 65536 ] || fail "the relay takes $rss kB after the flood"
    # The first creator's room, the burst of 5 less the one it took, and one per 5 s of flood.
    made=$(grep -c "created by" "$work/relay.err")
    most=$((5 + rain_seconds / 5 + 1))
    [ "$made" -ge 3 ] && [ "$made" -le "$most" ] || fail "$made rooms made by one address in ${rain_seconds} s, not 3..$most"
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac
exit 0
