#!/usr/bin/env bash
# The commands that run the client as another user, started from a checkout inside a 0700
# folder (as one in /root is), which that user cannot enter: the README's run command in its
# stand-in mode, and the whole-client black-box as the test command starts it there. Both must
# run from the root-only copy open to all (scripts/open-checkout.bash). The copy's build tree
# is this build, mounted over it, so that nothing is built twice.
#
#   closed_checkout_test.sh BUILD_DIR X_WINDOW_PROBE
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=$(readlink -f "$1")
probe=$(readlink -f "$2")
source "$root/scripts/open-checkout.bash"
closed=$(mktemp -d "$build/closed-checkout.XXXXXX")
copy=$(mktemp -d "$build/checkout-copy.XXXXXX")
# Out here the copy's build folder is an empty one: this build is mounted on it only inside.
cleanup() { mountpoint -q "$copy/build/linux" || rm -rf "$closed" "$copy"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
step() { echo "[$SECONDS s] $*"; }

checkout=$closed/quillmere
mkdir "$checkout"
qm_copy_sources "$root" "$checkout"
chmod 755 "$copy"
mkdir -p "$copy/build/linux"
# Runs its arguments with this build on the copy's, in a mount namespace of their own (a link
# would not do: the tunnel controller refuses stand-in tools reached through one).
with_build() {
  # shellcheck disable=SC2016  # expanded by the inner shell
  unshare --mount --propagation private \
    bash -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' _ "$build" "$copy/build/linux" "$@"
}
[ "$(stat -c %a "$closed")" = 700 ] || fail "the checkout's folder is not 0700"
! setpriv --reuid nobody --regid nogroup --clear-groups test -r "$checkout/scripts/run.sh" ||
  fail "another user can read the checkout; nothing would be tried"
export QUILLMERE_CHECKOUT_COPY=$copy

step "the run command, stand-in tools"
with_build bash "$root/tests/e2e/run/run_command_test.sh" fake "$probe" "$checkout" "$copy" ||
  fail "the run command from the closed checkout"
for file in scripts/run.sh tests/e2e/blackbox/tolvek_app_blackbox_test.sh; do
  [ "$(stat -c %U "$copy/$file")" = root ] || fail "$file in the copy is not root's"
  setpriv --reuid nobody --regid nogroup --clear-groups test -r "$copy/$file" ||
    fail "other users cannot read $file in the copy"
done

step "the black-box"
# As the test command does from that checkout: from the copy, on the copy's build.
# shellcheck disable=SC2016  # expanded by the inner shell
with_build bash -c 'source "$0/scripts/open-checkout.bash" && qm_open_checkout "$0" "$@"' "$checkout" \
  tests/e2e/blackbox/tolvek_app_blackbox_test.sh "$copy/build/linux/tolvek_app" \
  "$copy/build/linux/tools/devbackend/quillmere-devbackend" "$probe" \
  "$copy/build/linux/quillmere-tunnel-helper" ||
  fail "the black-box from the closed checkout"
step "PASS"
