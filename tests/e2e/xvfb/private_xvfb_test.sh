#!/usr/bin/env bash
# The X server the suites and the bench open their windows on is ours alone: no TCP port, no
# connection without our cookie, and a display that another server holds is not taken for ours.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
source "$root/scripts/private-xvfb.bash"
source "$root/scripts/wait-until.bash"
work=$(mktemp -d)
squatter=
cleanup() {
  private_xvfb_stop
  [ -z "$squatter" ] || kill "$squatter" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

unset DISPLAY XAUTHORITY
private_xvfb_start "$work/x" 640x480x24 || fail "no private X server"
number=${DISPLAY#:}
xdpyinfo >/dev/null 2>&1 || fail "our own cookie does not open $DISPLAY"
! env -u XAUTHORITY xdpyinfo >/dev/null 2>&1 || fail "$DISPLAY opens without the cookie"
! env XAUTHORITY=/dev/null xdpyinfo >/dev/null 2>&1 || fail "$DISPLAY opens with no cookie at all"
! ss -ltn | awk '{print $4}' | grep -qE ":$((6000 + number))\$" || fail "$DISPLAY listens on TCP"
[ "$(stat -c %a "$work/x")" = 700 ] || fail "the cookie folder is not private"
echo "ok: $DISPLAY needs our cookie and has no TCP port"

# Another server on the display we are told: the socket's owner is checked, not just an answer.
Xvfb -displayfd 3 -nolisten tcp 3>"$work/other" >/dev/null 2>&1 &
squatter=$!
wait_until 5 test -s "$work/other" || true
other=$(head -n 1 "$work/other")
[ -n "$other" ] || fail "the other server did not start"
private_xvfb_serves "$number" "$private_xvfb_pid" || fail "our own display is not recognised"
private_xvfb_serves "$other" "$squatter" || fail "the other server's display is not recognised"
! private_xvfb_serves "$other" "$private_xvfb_pid" || fail "another server's display was taken for ours"
echo "ok: a display held by another server is not ours"
echo PASS
