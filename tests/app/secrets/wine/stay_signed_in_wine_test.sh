#!/usr/bin/env bash
# Starts the reference backend (a Linux program) on loopback with the test's account and runs
# the Windows test program under Wine against it.
# Usage: stay_signed_in_wine_test.sh DEVBACKEND WINE_RUN TEST_EXE
set -euo pipefail
devbackend=$1 wine_run=$2 test_exe=$3
# shellcheck source=scripts/wait-until.bash
source "$(dirname "$0")/../../../../scripts/wait-until.bash"
# shellcheck source=tests/e2e/windows/linux_tools.bash
source "$(dirname "$0")/../../../e2e/windows/linux_tools.bash"
linux_tool_current "$devbackend" "$(dirname "$0")/../../../../tools/devbackend" || exit 1

work=$(mktemp -d)
backend_pid=
cleanup() {
  [ -z "$backend_pid" ] || kill "$backend_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$devbackend" --state "$work/state" --port 0 --ready-file "$work/ready" \
  --user 'wine@quillmere.test:wine test password' >"$work/backend.log" 2>&1 &
backend_pid=$!
wait_until 20 test -s "$work/ready" || { echo "the reference backend did not start" >&2; exit 1; }

export QUILLMERE_WINE_BACKEND QUILLMERE_WINE_BACKEND_CA="Z:$work/state/ca.pem"
QUILLMERE_WINE_BACKEND=$(head -n 1 "$work/ready")
"$wine_run" "$test_exe"
