#!/usr/bin/env bash
# Installs the Debian packages that building, testing and playing need.
# Checks with dpkg first and calls apt-get only for what is missing, then
# installs the browser tests' one npm package from its lock file.
#   setup.sh          everything: the game, the tests, the web page and its tests
#   setup.sh --game   only what building and playing the game needs (make play)
set -euo pipefail
cd "$(dirname "$0")/.."
only_game=""
case "${1:-}" in
  "") ;;
  --game) only_game=1 ;;
  *) echo "setup: unknown option $1 (only --game is known)" >&2; exit 2 ;;
esac

# libxkbcommon-dev is one Qt's CMake files look for (configuring says so when
# it is missing); libxcb1-dev serves the window's X11 hints and close requests.
# clang-format and clang-tidy: the format test and make tidy.
# libfontconfig-dev: the window reads the font configuration while Qt starts.
packages=(
  cmake ninja-build g++ make pkg-config
  qt6-base-dev libxkbcommon-dev libxcb1-dev libsdl2-dev libfreetype-dev libgtest-dev libgmock-dev libbenchmark-dev
  xfonts-shinonome xfonts-mona fonts-ipafont-gothic
  xvfb xdotool x11-utils imagemagick clang libclang-rt-14-dev zlib1g-dev libenet-dev
  clang-format clang-tidy sox libwebsockets-dev libfontconfig-dev
)
# The router tests of rooms: network namespaces, veth pairs and masquerading routers.
[ -n "$only_game" ] || packages+=(iproute2 nftables)
# The web page's build (emcc) and its browser tests (chromium, node, npm).
# Asked for only when the command is missing: a node installed from elsewhere
# conflicts with Debian's npm package.
if [ -z "$only_game" ]; then
  for tool in emcc:emscripten chromium:chromium node:nodejs npm:npm; do
    command -v "${tool%%:*}" >/dev/null 2>&1 || packages+=("${tool#*:}")
  done
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# playwright-core, pinned by tests/web/package-lock.json; npm ci again when the lock changed.
install_test_packages() {
  [ -z "$only_game" ] || return 0
  local web=tests/web
  if [ ! -f $web/node_modules/.package-lock.json ] || [ $web/package-lock.json -nt $web/node_modules/.package-lock.json ]; then
    echo "setup: npm ci in $web"
    (cd $web && npm ci --no-audit --no-fund --loglevel=error)
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  install_test_packages
  exit 0
fi

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "setup: these packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
install_test_packages
