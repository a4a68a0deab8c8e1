#!/usr/bin/env bash
# The polkit rule an admin copies to keep the tunnel to a group, on a real system bus and
# polkitd: a member starts the helper through pkexec as before, anyone else is asked for an
# administrator's password (which no one gives here, so pkexec says no).
#
#   polkit_group_rule_test.sh HELPER
# The copy names the test's own group for "quillmere" and applies to the test's users only, so
# a run beside this one is not touched.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
helper_bin=$(readlink -f "$1")
source "$root/scripts/polkit-session.bash"

member=qmmember$$
outsider=qmoutside$$
group=qmgroup$$
rule=/etc/polkit-1/rules.d/40-quillmere-group-test-$$.rules
work=$(mktemp -d)
cleanup() {
  set +e
  rm -f "$rule"
  polkit_session_down
  qm_user_remove "$member"
  qm_user_remove "$outsider"
  groupdel "$group" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
pass() { echo "ok: $*"; }

member_home=$(qm_user_make "$member")
outsider_home=$(qm_user_make "$outsider")
groupadd --system "$group"
usermod -aG "$group" "$member"
# The run's own rule lets both users in, as an active desktop session would be let in.
polkit_session_up "$helper_bin" "$member" "$outsider" || fail "no polkit session"
install -d -m 755 /etc/polkit-1/rules.d
sed -e "s/isInGroup(\"quillmere\")/isInGroup(\"$group\")/" \
    -e "s/action.id == \"org.quillmere.tunnel\"/& \&\& [\"$member\", \"$outsider\"].indexOf(subject.user) >= 0/" \
    "$root/packaging/polkit/50-quillmere-group.rules" >"$rule"
grep -q "isInGroup(\"$group\")" "$rule" || fail "the rule's group was not found in the shipped file"
chmod 644 "$rule"

start() {  # USER HOME: the helper's first line (or its refusal), and pkexec's exit code
  qm_as_user "$1" "$2"
  (cd / && echo '{"method":"checkWireGuard"}' | "${QM_AS_USER[@]}" /usr/bin/pkexec "$QM_HELPER" 2>"$work/$1.err") && code=0 || code=$?
}

# polkitd reads a new rule when it sees it: wait until the outsider is refused.
for _ in $(seq 100); do
  out=$(start "$outsider" "$outsider_home"; echo "code=$code")
  case $out in *code=127*) break ;; esac
  sleep 0.1
done
out=$(start "$outsider" "$outsider_home"; echo "code=$code")
case $out in *code=127*) ;; *) fail "an outsider started the helper: $out" ;; esac
pass "a user outside the group is asked for an administrator's password (pkexec 127)"

out=$(start "$member" "$member_home"; echo "code=$code")
case $out in *'{"ready":true}'*'{"ok":null}'*code=0*) ;; *) fail "a member could not start the helper: $out $(cat "$work/$member.err")" ;; esac
pass "a member of the group starts the helper as before"
