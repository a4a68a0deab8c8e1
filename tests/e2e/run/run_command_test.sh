#!/usr/bin/env bash
# The README's run command as a person uses it: scripts/run.sh in one mode, started as root on a
# private X server, its window driven from outside to sign in, connect and disconnect, then
# closed. Checks who runs what, that the tunnel really came up in that mode, and that the
# command leaves nothing of its own behind.
#
#   run_command_test.sh real|fake X_WINDOW_PROBE [CHECKOUT [RAN_FROM]]
#
# CHECKOUT is the checkout whose run command is started (this one unless named); RAN_FROM the
# tree the command runs in, when it runs from a copy of CHECKOUT.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
mode=$1
probe=$(readlink -f "$2")
checkout=${3:-$root}
ran_from=${4:-$checkout}
source "$root/scripts/private-xvfb.bash"
work=$(mktemp -d)
run_pid=
window=
cleanup() {
  set +e
  # run.sh waits for tolvek_app before it acts on a signal: close the window first.
  [ -n "$run_pid" ] && [ -n "$window" ] && "$probe" close "$window" 2>/dev/null
  [ -n "$run_pid" ] && kill "$run_pid" 2>/dev/null && wait "$run_pid" 2>/dev/null
  private_xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- run.sh output (last lines)"
  tail -n 40 "$work/run.log" | grep -v -i -e privatekey -e token
  exit 1
}
source "$root/tests/e2e/blackbox/window_driver.bash"
step() { echo "[$SECONDS s] $*"; }

private_xvfb_start "$work/x" 1600x900x24 || fail "no private X server"
case $mode in
  fake) tunnel_up() { [ -e "$ran_from/build/linux/demo/fakewg-state/tunnels/Quillmere" ]; } ;;
  real) tunnel_up() { ip netns exec qmdemo-client ip link show Quillmere >/dev/null 2>&1; } ;;
  *) fail "unknown mode $mode" ;;
esac

step "start run.sh --mode $mode"
bash "$checkout/scripts/run.sh" --mode "$mode" >"$work/run.log" 2>&1 </dev/null &
run_pid=$!
wait_for_window "$run_pid" 120
gui=$(xdotool getwindowpid "$window")
[ "$(ps -o user= -p "$gui" | tr -d ' ')" = quillmere-demo ] || fail "tolvek_app does not run as the throwaway user"

step "sign in and connect"
wait_for 30 on_login_screen || fail "no login screen"
sign_in demo@quillmere.test quillmere-demo
wait_for 15 on_home_screen || fail "no home screen"
wait_for 5 on_dashboard || fail "no dashboard"
click "$orb_x" "$orb_y"
wait_for 60 pill_protected || fail "no PROTECTED"
tunnel_up || fail "no tunnel in $mode mode while PROTECTED"
helper=$(pgrep -P "$gui" -f 'quillmere-tunnel-helper' | head -n 1)
{ [ -n "$helper" ] && [ "$(ps -o uid= -p "$helper" | tr -d ' ')" = 0 ]; } || fail "no root tunnel helper under the program"

step "disconnect and close"
click "$orb_x" "$orb_y"
wait_for 30 pill_disconnected || fail "no DISCONNECTED"
! tunnel_up || fail "the tunnel is still up after disconnecting"
"$probe" close "$window"
run_ended() { ! kill -0 "$run_pid" 2>/dev/null; }
wait_until 30 run_ended || true
code=0
wait "$run_pid" || code=$?
run_pid=
[ "$code" = 0 ] || fail "run.sh exited with $code"
[ "$ran_from" = "$checkout" ] || grep -qF "running from a copy in $ran_from" "$work/run.log" ||
  fail "run.sh did not say that it runs from a copy in $ran_from"

step "nothing left"
! id quillmere-demo >/dev/null 2>&1 || fail "the throwaway user is left"
[ ! -e /usr/share/polkit-1/actions/org.quillmere.tunnel.policy ] || fail "the polkit action is left"
! ls /etc/polkit-1/rules.d/49-quillmere-session-* >/dev/null 2>&1 || fail "a polkit rule is left"
! ls -d /run/quillmere-session-* >/dev/null 2>&1 || fail "a session folder is left"
# Only this command's backend: other suites may run backends of their own meanwhile.
! pgrep -f "$ran_from/build/linux/demo/devbackend-state" >/dev/null || fail "the backend is still running"
! tunnel_up || fail "a tunnel is left"
step "PASS"
