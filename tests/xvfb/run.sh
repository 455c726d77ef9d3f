#!/usr/bin/env bash
# Runs a window test program on a virtual X server (Xvfb), in a real X window
# instead of the offscreen platform.
#   run.sh PROGRAM [ARGUMENTS...]
# Exits with the program's status, or 77 when Xvfb is missing (the test is
# then reported as skipped).
set -u

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIP: Xvfb is not installed (scripts/setup.sh installs xvfb)"
  exit 77
fi

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A server on the first free display; it writes the number it took.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
if [ ! -s "$work/display" ]; then
  echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"
  exit 1
fi

DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb "$@"
