#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a bounded time from its seed corpus.
set -euo pipefail
build=${1:?usage: fuzz.sh BUILD_DIR}
seconds=${QUILLMERE_FUZZ_SECONDS:-30}
cd "$(dirname "$0")/.."
found=0
for target in "$build"/tests/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  found=1
  name=$(basename "$target")
  corpus=$(mktemp -d)
  cp -r "tests/fuzz/corpus/$name/." "$corpus/" 2>/dev/null || true
  echo "fuzzing $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -print_final_stats=1 "$corpus" 2>&1 | tail -n 15
  rm -rf "$corpus"
done
[ "$found" -eq 1 ] || { echo "no fuzz targets in $build/tests/fuzz"; exit 1; }
