#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test suite:
# the Linux suites with CTest, the Windows cross-built suites under Wine, and the fuzzers
# for a bounded time. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# The whole-client tests run the build as unprivileged users, with stand-in tools the tunnel
# controller takes only from root-only folders: a checkout that cannot serve both (below /tmp or
# a home folder, inside /root) is tested from a copy (scripts/open-checkout.bash).
source scripts/open-checkout.bash
qm_open_checkout "$root" scripts/test.sh "$@"

bash scripts/setup.sh

# One X server for every suite that opens windows (Qt under Xvfb, Wine): one only we can use,
# on a display it picks itself.
if [ -z "${DISPLAY:-}" ]; then
  source scripts/private-xvfb.bash
  xvfb_dir=$(mktemp -d)
  trap 'private_xvfb_stop; rm -rf "$xvfb_dir"' EXIT
  private_xvfb_start "$xvfb_dir/x" 1920x1080x24
fi

failed=()
step() {
  local name=$1; shift
  echo "==> $name"
  if ! "$@"; then failed+=("$name"); fi
}

# Formatting and shell scripts first: they take seconds and need no build.
step "lint" bash scripts/lint.sh

# Warnings fail the builds here; a developer's own build keeps them as warnings. The builds use
# every CPU (the presets' two jobs suit a developer's machine shared with other work);
# QUILLMERE_BUILD_JOBS sets another count.
jobs=${QUILLMERE_BUILD_JOBS:-$(nproc)}
step "linux: configure" cmake --preset linux -DQUILLMERE_WERROR=ON
step "linux: build" cmake --build --preset linux -j "$jobs"
step "linux: test" ctest --preset linux
# The benchmarks once, short, on the tree just built: they keep working (figures are not checked).
step "linux: bench (short)" env QUILLMERE_BENCH_NO_SETUP=1 bash scripts/bench.sh --short

# The whole client for Windows, against the Qt the setup cross-built (cached), tested under Wine.
step "windows: configure" cmake --preset windows -DQUILLMERE_WERROR=ON
step "windows: build" cmake --build --preset windows -j "$jobs"
export WINEPREFIX=$root/build/windows/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
step "windows: wine prefix" bash scripts/wine-test-prefix.sh
step "windows: test" ctest --preset windows

step "fuzz: configure" cmake --preset fuzz -DQUILLMERE_WERROR=ON
step "fuzz: build" cmake --build --preset fuzz -j "$jobs"
step "fuzz: run" bash scripts/fuzz.sh "$root/build/fuzz"

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All suites passed."
