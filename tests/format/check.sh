#!/usr/bin/env bash
# Every tracked C++ file is formatted as the repository's .clang-format says,
# by clang-format 14 (Debian 12's; another version formats some lines otherwise).
#   check.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 1
skip() {
  echo "SKIPPED: $*"
  exit 77
}
command -v git >/dev/null 2>&1 || skip "git is not installed: the tracked files cannot be listed"
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || skip "$1 is not a git work tree"
command -v clang-format >/dev/null 2>&1 || skip "clang-format is not installed (scripts/setup.sh installs it)"
version=$(clang-format --version | grep -o 'version [0-9]*' | head -1 | awk '{print $2}')
[ "$version" = 14 ] || skip "clang-format $version is not 14, the version the sources are formatted with"
files=$(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run --Werror $files; then
  echo "FAILED: the files above are not formatted; run make format"
  exit 1
fi
echo "$(echo "$files" | wc -l) files formatted as .clang-format says"
