#!/usr/bin/env bash
# Starts the reference backend (a Linux program) on loopback twice, once on 127.0.0.1 and once
# on 127.0.0.2 with the same certificate (which names 127.0.0.1 and localhost only), makes a
# second CA, and runs the Windows test program under Wine against them.
# Usage: schannel_trust_test.sh DEVBACKEND WINE_RUN TEST_EXE
set -euo pipefail
devbackend=$1 wine_run=$2 test_exe=$3
# shellcheck source=scripts/wait-until.bash
source "$(dirname "$0")/../../../../scripts/wait-until.bash"

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_backend() {  # HOST READY_FILE
  "$devbackend" --state "$work/state" --host "$1" --port 0 --ready-file "$2" \
    >>"$work/backend.log" 2>&1 &
  pids+=($!)
  wait_until 20 test -s "$2" || { echo "the reference backend did not start" >&2; exit 1; }
}
start_backend 127.0.0.1 "$work/ready-1"
start_backend 127.0.0.2 "$work/ready-2"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/other.key" -out "$work/other.pem" \
  -days 1 -subj "/CN=Some other CA" 2>/dev/null

export QUILLMERE_WINE_TLS_BACKEND QUILLMERE_WINE_TLS_OTHER_HOST
QUILLMERE_WINE_TLS_BACKEND=$(head -n 1 "$work/ready-1")
QUILLMERE_WINE_TLS_OTHER_HOST=$(head -n 1 "$work/ready-2")
export QUILLMERE_WINE_TLS_CA="Z:$work/state/ca.pem" QUILLMERE_WINE_TLS_OTHER_CA="Z:$work/other.pem"
"$wine_run" "$test_exe"
