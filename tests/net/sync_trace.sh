#!/usr/bin/env bash
# The sync test: every tick rolled back 8 ticks and run again must end on the
# same checksum, and its trace is the trace of the plain run.
#   sync_trace.sh SIM ARGS...
set -uo pipefail
SIM=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$SIM" --trace "$@" >"$work/plain.out" || exit 1
"$SIM" --trace --sync-test 8 "$@" >"$work/sync.out" 2>"$work/sync.err" || { cat "$work/sync.err" >&2; exit 1; }
cmp "$work/plain.out" "$work/sync.out" || exit 1
# It says what it checked: every fight tick of the run.
ticks=$(grep -c '^{"tick"' "$work/plain.out")
grep -qx "karstenelumdra-sim: $ticks ticks rolled back 8 and re-run: no desync" "$work/sync.err" || {
  echo "the sync test said: $(cat "$work/sync.err") (expected $ticks ticks rolled back 8)" >&2
  exit 1
}
