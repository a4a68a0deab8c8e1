#!/usr/bin/env bash
# The run's polkit session helpers against what an earlier run left when it was killed outright
# (SIGKILL), and against users that are not theirs. The polkit folders and the runs' folder are
# the test's own; the users are real ones, made for the test.
#
#   polkit_session_leftovers_test.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d)
live_pid=
stranger=qmstranger$$
left=qmleft$$
cleanup() {
  set +e
  [ -z "$live_pid" ] || kill "$live_pid" 2>/dev/null
  userdel "$stranger" 2>/dev/null
  userdel "$left" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
pass() { echo "ok: $*"; }

export QM_POLKIT_ACTIONS_DIR=$work/actions QM_POLKIT_RULES_DIR=$work/rules
export QM_SESSION_PREFIX=$work/runs/quillmere-session-
mkdir -p "$QM_POLKIT_ACTIONS_DIR" "$QM_POLKIT_RULES_DIR" "$work/runs"
source "$root/scripts/polkit-session.bash"

# A run that is gone (its pid ended) and one that still runs.
sleep 0 &
dead=$!
wait "$dead"
sleep 300 &
live_pid=$!
action=$QM_POLKIT_ACTIONS_DIR/org.quillmere.tunnel.policy

leftovers() {  # RUN_PID: its rule, its folder with a user's home, its action copy
  local pid=$1
  echo "// rule of run $pid" >"$QM_POLKIT_RULES_DIR/49-quillmere-session-$pid.rules"
  mkdir -p "${QM_SESSION_PREFIX}$pid/home"
  echo "<path>${QM_SESSION_PREFIX}$pid/quillmere-tunnel-helper</path>" >"$action"
  echo "the package's action" >"$action.quillmere-kept"
}

# ---- a killed run's leftovers go; a live run's stay ---------------------------------------
leftovers "$live_pid"
qm_leftovers_remove
[ -e "$QM_POLKIT_RULES_DIR/49-quillmere-session-$live_pid.rules" ] || fail "a live run's rule was removed"
[ -e "$action.quillmere-kept" ] || fail "the package's action came back while a run uses the copy"
pass "a live run's rule, folder and action copy stay"
rm -rf "${QM_SESSION_PREFIX}$live_pid" "${QM_POLKIT_RULES_DIR:?}"/*

leftovers "$dead"
useradd --system --no-create-home --home-dir "${QM_SESSION_PREFIX}$dead/home/$left" "$left"
qm_leftovers_remove
[ ! -e "$QM_POLKIT_RULES_DIR/49-quillmere-session-$dead.rules" ] || fail "the killed run's rule saying yes is still there"
[ "$(cat "$action")" = "the package's action" ] || fail "the package's action was not put back: $(cat "$action")"
[ ! -e "$action.quillmere-kept" ] || fail "the kept action is still there"
! id "$left" >/dev/null 2>&1 || fail "the killed run's user is still there"
[ ! -e "${QM_SESSION_PREFIX}$dead" ] || fail "the killed run's folder is still there"
pass "a killed run's rule, user and folder are removed and the package's action put back"

# A package's own action in place (no run's helper in it) is never replaced by a kept one.
echo "a newly installed package's action" >"$action"
echo "an old one" >"$action.quillmere-kept"
qm_leftovers_remove
[ "$(cat "$action")" = "a newly installed package's action" ] || fail "a package's action was replaced"
rm -f "$action" "$action.quillmere-kept"
pass "an installed package's action stays"

# Without a package: a killed run's copy goes, also when a later run had set it aside as if it
# were the package's (which then put it back at its end).
for kept in none "a run's copy"; do
  echo "<path>${QM_SESSION_PREFIX}$dead/quillmere-tunnel-helper</path>" >"$action"
  if [ "$kept" != none ]; then
    echo "<path>${QM_SESSION_PREFIX}$dead/quillmere-tunnel-helper</path>" >"$action.quillmere-kept"
  fi
  qm_leftovers_remove
  [ ! -e "$action" ] || fail "a killed run's action copy is left (kept: $kept)"
  [ ! -e "$action.quillmere-kept" ] || fail "a run's copy was kept as the package's (kept: $kept)"
done
pass "a killed run's action copy goes when no package's is set aside"

# ---- users that are not the run's ---------------------------------------------------------
useradd --system --no-create-home --home-dir "$work/stranger" "$stranger"
if home=$(qm_user_make "$stranger" 2>"$work/make.err"); then
  fail "an existing user was adopted (home $home)"
fi
grep -q "a user named $stranger exists already" "$work/make.err" || fail "no reason given: $(cat "$work/make.err")"
[ "$(getent passwd "$stranger" | cut -d: -f6)" = "$work/stranger" ] || fail "the existing user was changed"
qm_user_remove "$stranger" 2>/dev/null
id "$stranger" >/dev/null 2>&1 || fail "a user the run did not make was removed"
pass "an existing user is neither adopted nor removed"

made=qmmade$$
home=$(qm_user_make "$made")
[ "$home" = "$QM_ROOT_DIR/home/$made" ] || fail "the made user's home is $home"
qm_user_remove "$made"
! id "$made" >/dev/null 2>&1 || fail "the run's own user was not removed"
pass "the run's own user is made and removed"

# ---- the user's programs get a session of their own, away from root's terminal -----------
qm_as_user "$stranger" /
# shellcheck disable=SC2016  # the inner shell expands its own
read -r child session < <("${QM_AS_USER[@]}" /bin/sh -c 'echo $$ $(cut -d" " -f6 /proc/$$/stat)')
[ "$child" = "$session" ] || fail "the user's program runs in session $session, not one of its own ($child)"
pass "the user's program leads a session of its own"
