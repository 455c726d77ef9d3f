#!/usr/bin/env bash
# The simulator's WAV files of one bout:
#   sync     a run rolled back 8 ticks at every tick sounds the same as the plain run
#   net      two simulators over 127.0.0.1, with delay, jitter and loss, both write
#            the file of the offline run of the same keys, byte for byte
#   sox      sox reads the file as 48 kHz 16-bit stereo of the bout's length (skips without sox)
#   wav_runs.sh SIM DATA_DIR MODE
set -uo pipefail
SIM=$1
data=$2
mode=$3
here=$(dirname "$0")
. "$here/../net/lib.sh"
work=$(mktemp -d)
trap 'kill -9 ${host_pid:-} ${guest_pid:-} 2>/dev/null; rm -rf "$work"' EXIT

case $mode in
  sync)
    args=(--p1 myu --p2 zan --mash 5 --seed 9 --ticks 400 --matches 3)
    "$SIM" --quiet "${args[@]}" --wav "$work/plain.wav" >/dev/null || exit 1
    "$SIM" --quiet "${args[@]}" --sync-test 8 --wav "$work/sync.wav" >/dev/null || exit 1
    cmp "$work/plain.wav" "$work/sync.wav" || exit 1
    again=$("$SIM" --quiet "${args[@]}" --wav "$work/again.wav" >/dev/null && cmp "$work/plain.wav" "$work/again.wav" && echo same)
    [ "$again" = same ] || { echo "the same arguments wrote another file" >&2; exit 1; }
    ;;
  net)
    common=(--quiet --tick-ms 10 --net-delay 60 --net-jitter 20 --net-loss 0.1)
    start_host "$work/host.out" "$work/host.err" "${common[@]}" --seed 4 --p1 myu --matches 2 \
      --keys "$data/host.keys" --wav "$work/host.wav" || exit 1
    "$SIM" --join "127.0.0.1:$port" "${common[@]}" --p2 zan --keys "$data/guest.keys" --wav "$work/guest.wav" \
      >"$work/guest.out" 2>"$work/guest.err" &
    guest_pid=$!
    wait_bounded "$guest_pid" 120
    guest_rc=$rc
    wait_bounded "$host_pid" 20
    if [ "$rc" -ne 0 ] || [ "$guest_rc" -ne 0 ]; then
      echo "host exit $rc, guest exit $guest_rc" >&2
      cat "$work/host.err" "$work/guest.err" >&2
      exit 1
    fi
    cat "$data/host.keys" "$data/guest.keys" >"$work/merged.keys"
    "$SIM" --quiet --seed 4 --p1 myu --p2 zan --matches 2 --keys "$work/merged.keys" \
      --wav "$work/offline.wav" >/dev/null || exit 1
    status=0
    cmp "$work/host.wav" "$work/guest.wav" || status=1
    cmp "$work/offline.wav" "$work/host.wav" || status=1
    exit $status
    ;;
  sox)
    if ! command -v soxi >/dev/null; then
      echo "SKIP: sox is not installed (scripts/setup.sh installs it)"
      exit 77
    fi
    "$SIM" --quiet --cpu watch --seed 3 --matches 100 --ticks 200 --wav "$work/bout.wav" >/dev/null || exit 1
    [ "$(soxi -r "$work/bout.wav")" = 48000 ] || exit 1
    [ "$(soxi -c "$work/bout.wav")" = 2 ] || exit 1
    [ "$(soxi -b "$work/bout.wav")" = 16 ] || exit 1
    # 200 ticks of 70 ms and at most two seconds of ringing out
    samples=$(soxi -s "$work/bout.wav")
    if [ "$samples" -lt 672000 ] || [ "$samples" -gt 768000 ]; then
      echo "$samples samples for 200 ticks" >&2
      exit 1
    fi
    # sox decodes it all, and it is not silent
    peak=$(sox "$work/bout.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
    awk -v p="$peak" 'BEGIN { exit !(p > 0.05) }' || { echo "peak $peak: silent" >&2; exit 1; }
    ;;
  bad)
    # An unwritable file: one line and exit 1, nothing half-written left behind.
    out=$("$SIM" --quiet --ticks 20 --wav "$work/no/such/folder/x.wav" 2>&1 >/dev/null)
    rc=$?
    [ "$rc" -eq 1 ] || { echo "exit $rc" >&2; exit 1; }
    [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || { echo "$out" >&2; exit 1; }
    printf '%s\n' "$out" | grep -q "cannot be written" || { echo "$out" >&2; exit 1; }
    ;;
esac
