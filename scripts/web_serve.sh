#!/usr/bin/env bash
# Serves the built web page on 127.0.0.1 with Python's http.server and prints
# its address as http://127.0.0.1:N/. Port 0 (the default) takes a free one.
#   scripts/web_serve.sh [FOLDER] [PORT]
set -euo pipefail
folder=${1:-build-web}
port=${2:-0}
if [ ! -f "$folder/index.html" ]; then
  echo "web-serve: $folder/index.html is missing; build the page with make web" >&2
  exit 2
fi
exec python3 -u - "$folder" "$port" <<'PY'
import functools, http.server, sys
folder, port = sys.argv[1], int(sys.argv[2])
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
handler.func.extensions_map = {**handler.func.extensions_map, ".wasm": "application/wasm"}
with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
    print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
PY
