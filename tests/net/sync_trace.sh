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
"$SIM" --trace --sync-test 8 "$@" >"$work/sync.out" || exit 1
cmp "$work/plain.out" "$work/sync.out"
