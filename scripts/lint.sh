#!/usr/bin/env bash
# The checks that need no build: every C++ file formatted as .clang-format says (Debian's
# clang-format 14) and every shell script under scripts/ and tests/ clean for shellcheck.
# Prints what it finds and exits non-zero when it finds anything.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
# Not through git: the test command may run in a copy of the tree without its history.
if ! find . -path ./build -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 -P "$(nproc)" -n 50 clang-format-14 --dry-run --Werror; then
  echo "lint: clang-format would change the files above (run clang-format -i on them)" >&2
  status=1
fi
if ! { printf '%s\0' .ci/run; find scripts tests -type f \( -name '*.sh' -o -name '*.bash' \) -print0; } |
  xargs -0 shellcheck -x -f gcc; then
  echo "lint: shellcheck found the problems above" >&2
  status=1
fi
exit "$status"
