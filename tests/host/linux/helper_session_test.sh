#!/usr/bin/env bash
# The tunnel helper serves the login session of whoever started it, and only while it lasts:
# on a private system bus (a config of the test's own) with a stand-in logind the test drives,
# the real helper, started directly by root with the stand-in WireGuard tools, tears its tunnel
# down and ends when that session closes or goes, and a helper started from the active session
# takes the tunnel over from one whose session is no longer active; without logind it serves as
# before.
#
#   helper_session_test.sh HELPER LOGIND_STAND_IN FAKEWG_DIR
set -euo pipefail
helper=$(readlink -f "$1")
stand_in=$(readlink -f "$2")
fakewg=$(readlink -f "$3")
# shellcheck source=scripts/private-system-bus.bash
source "$(dirname "$0")/../../../scripts/private-system-bus.bash"
work=$(mktemp -d)
helper_pid=
cleanup() {
  set +e
  [ -z "$helper_pid" ] || kill "$helper_pid" 2>/dev/null
  [ -z "$logind_stand_in_pid" ] || kill "$logind_stand_in_pid" 2>/dev/null
  private_system_bus_stop
  wait 2>/dev/null
  rm -rf "$work"
  rm -f /var/lib/Quillmere/Quillmere.conf
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.err "$work"/bus/*.err; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done; exit 1; }
pass() { echo "ok: $*"; }

private_system_bus_start "$work/bus" || fail "no private system bus"
address=$private_system_bus_address
establish='{"method":"establishTunnel","arguments":{"privateKey":"yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=","serverPublicKey":"xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=","endpoint":"192.0.2.1:51820","allowedIps":"10.0.0.0/8","dns":"9.9.9.9","address":"10.7.0.5/32"}}'

# The stand-in's commands go to fd 7.
start_stand_in() { logind_stand_in_start "$stand_in" || fail "the stand-in logind did not start"; }

start_helper() {  # CASE
  mkdir -m 700 "$work/state-$1"
  coproc HELPER {
    exec env DBUS_SYSTEM_BUS_ADDRESS="$address" QUILLMERE_WG_TOOLS_DIR="$fakewg" \
      QUILLMERE_WG_SKIP_SYSTEM_DIRS=1 QUILLMERE_FAKEWG_STATE="$work/state-$1" \
      "$helper" 2>"$work/$1.err"
  }
  # shellcheck disable=SC2153  # bash sets HELPER_PID for the coprocess named HELPER
  helper_pid=$HELPER_PID
  read -r -t 30 line <&"${HELPER[0]}" || fail "$1: no ready line"
  [ "$line" = '{"ready":true}' ] || fail "$1: ready line $line"
  echo "$establish" >&"${HELPER[1]}"
  read -r -t 30 line <&"${HELPER[0]}" || fail "$1: no answer to establishTunnel"
  [ "$line" = '{"ok":null}' ] || fail "$1: establishTunnel answered $line"
  [ -e "$work/state-$1/tunnels/Quillmere" ] || fail "$1: no tunnel"
}

# The helper ends by itself: its output closes and it exits 0, with the tunnel gone.
expect_ended() {  # CASE
  local rest pid=$helper_pid
  if read -r -t 30 rest <&"${HELPER[0]}"; then fail "$1: the helper answered '$rest' instead of ending"; fi
  wait "$pid" || fail "$1: the helper exited with $?"
  helper_pid=
  [ ! -e "$work/state-$1/tunnels/Quillmere" ] || fail "$1: the tunnel is still up"
  grep -q 'Tunnel helper: the login session c1 ended; ending with it' "$work/$1.err" || fail "$1: no line for the session's end"
  grep -q 'Helper: the login session ended, tearing down active tunnel' "$work/$1.err" || fail "$1: no teardown line"
}

for ending in closing remove; do
  start_stand_in
  start_helper "$ending"
  grep -q 'Tunnel helper: serving session c1 of user tester' "$work/$ending.err" || fail "$ending: no line naming the session"
  echo '{"method":"getTunnelStats"}' >&"${HELPER[1]}"
  read -r -t 30 line <&"${HELPER[0]}" || fail "$ending: no answer while the session lasts"
  [[ $line == '{"ok":'* ]] || fail "$ending: getTunnelStats answered $line"
  echo "$ending" >&7
  expect_ended "$ending"
  logind_stand_in_stop
  pass "the session $( [ $ending = closing ] && echo closing || echo gone ): tunnel down, helper ended"
done

# ---- take-over: a second helper while the first holds the tunnel ---------------------------
# The first is started from a shell of its own (its starter, which the stand-in can place in
# session c2); the second from this test, in the active session c1.
second_helper() {  # CASE: its first line in $line
  mkdir -m 700 "$work/state-$1-second"
  line=$(echo '{"method":"getTunnelStats"}' | env DBUS_SYSTEM_BUS_ADDRESS="$address" \
    QUILLMERE_WG_TOOLS_DIR="$fakewg" QUILLMERE_WG_SKIP_SYSTEM_DIRS=1 \
    QUILLMERE_FAKEWG_STATE="$work/state-$1-second" "$helper" 2>"$work/$1-second.err" | head -n 1) || true
}
for switched in no yes; do
  start_stand_in
  mkdir -m 700 "$work/state-takeover-$switched"
  # shellcheck disable=SC2016  # the inner shell expands its own arguments
  coproc HELPER {
    exec env DBUS_SYSTEM_BUS_ADDRESS="$address" QUILLMERE_WG_TOOLS_DIR="$fakewg" \
      QUILLMERE_WG_SKIP_SYSTEM_DIRS=1 QUILLMERE_FAKEWG_STATE="$work/state-takeover-$switched" \
      bash -c '"$0" 2>"$1"; exit $?' "$helper" "$work/takeover-$switched.err"
  }
  # shellcheck disable=SC2153  # bash sets HELPER_PID for the coprocess named HELPER
  helper_pid=$HELPER_PID
  read -r -t 30 line <&"${HELPER[0]}" || fail "take-over: no ready line from the first helper"
  echo "assign $helper_pid c2" >&7
  [ $switched = no ] || echo "inactive c2" >&7
  echo "$establish" >&"${HELPER[1]}"
  read -r -t 30 line <&"${HELPER[0]}" || fail "take-over: no answer to establishTunnel"
  [ "$line" = '{"ok":null}' ] || fail "take-over: establishTunnel answered $line"
  second_helper "takeover-$switched"
  if [ $switched = no ]; then
    [ "$line" = '{"refused":"another Quillmere client is managing the tunnel"}' ] || fail "both active: the second helper said $line"
    [ -e "$work/state-takeover-no/tunnels/Quillmere" ] || fail "both active: the first helper's tunnel went"
    eval "exec ${HELPER[1]}>&-"
    wait "$helper_pid" || true
    helper_pid=
    pass "while both sessions are active the second helper is refused"
  else
    [ "$line" = '{"ready":true}' ] || fail "switched away: the second helper said $line $(cat "$work/takeover-yes-second.err")"
    grep -q 'Tunnel helper: taking the tunnel over from the helper of an inactive session' "$work/takeover-yes-second.err" || fail "no take-over line"
    # bash forgets a coprocess's pipes once it has ended: its end is seen as the process's.
    for _ in $(seq 300); do kill -0 "$helper_pid" 2>/dev/null || break; sleep 0.1; done
    ! kill -0 "$helper_pid" 2>/dev/null || fail "the first helper did not end"
    wait "$helper_pid" 2>/dev/null || true
    helper_pid=
    grep -q 'Helper: ending, tearing down active tunnel' "$work/takeover-yes.err" || fail "the first helper did not tear down"
    [ ! -e "$work/state-takeover-yes/tunnels/Quillmere" ] || fail "the first helper's tunnel is still up"
    pass "a helper of the active session takes over from one whose user switched away"
  fi
  logind_stand_in_stop
done

# No logind on the bus: nothing to follow, the helper serves as before and says so.
start_helper none
grep -q 'Tunnel helper: no login session to follow' "$work/none.err" || fail "none: no line saying so"
echo '{"method":"getTunnelStats"}' >&"${HELPER[1]}"
read -r -t 30 line <&"${HELPER[0]}" || fail "none: no answer"
[[ $line == '{"ok":'* ]] || fail "none: getTunnelStats answered $line"
eval "exec ${HELPER[1]}>&-"
wait "$helper_pid" || fail "none: the helper exited with $?"
helper_pid=
pass "without logind the helper serves until its input ends"
