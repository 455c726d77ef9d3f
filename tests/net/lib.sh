# Shared by the networked simulator tests: start a host on a free port of
# 127.0.0.1 and learn the port from its status line. Every wait is bounded.

# start_host OUT ERR ARGS...: runs the host in the background; sets host_pid and port.
start_host() {
  local out=$1 err=$2
  shift 2
  "$SIM" --host 127.0.0.1:0 "$@" >"$out" 2>"$err" &
  host_pid=$!
  port=""
  for _ in $(seq 100); do
    port=$(grep -o 'UDP port [0-9]*' "$err" 2>/dev/null | head -1 | awk '{print $3}')
    [ -n "$port" ] && return 0
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "the host did not report its port:" >&2
  cat "$err" >&2
  return 1
}

# wait_bounded PID SECONDS: waits for the process, killing it after SECONDS;
# sets rc to its exit status (124 when it had to be killed).
wait_bounded() {
  local pid=$1 limit=$2
  for _ in $(seq $((limit * 20))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      rc=$?
      return 0
    fi
    sleep 0.05
  done
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  rc=124
}

# one_line FILE PATTERN: the file is one line that matches PATTERN.
one_line() {
  if [ "$(wc -l <"$1")" -ne 1 ] || ! grep -q "$2" "$1"; then
    echo "expected one line matching \"$2\" in $1, got:" >&2
    cat "$1" >&2
    return 1
  fi
}
