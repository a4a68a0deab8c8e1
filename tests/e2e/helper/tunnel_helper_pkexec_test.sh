#!/usr/bin/env bash
# The tunnel helper as a desktop user starts it: through pkexec, with the project's polkit
# action on a real system bus and polkitd. Checks who runs what, and what a caller cannot do.
#
#   tunnel_helper_pkexec_test.sh HELPER FAKEWG_DIR [TOLVEK_APP]
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
helper_bin=$(readlink -f "$1")
fakewg=$(readlink -f "$2")
app=${3:+$(readlink -f "$3")}
source "$root/scripts/polkit-session.bash"

allowed=qmhelper$$
refused=qmnohelp$$
work=$(mktemp -d)
coproc_pid=
cleanup() {
  set +e
  [ -n "$coproc_pid" ] && kill "$coproc_pid" 2>/dev/null
  polkit_session_down
  qm_user_remove "$allowed"
  qm_user_remove "$refused"
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; for f in "$work"/*.err; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done; exit 1; }
pass() { echo "ok: $*"; }

allowed_home=$(qm_user_make "$allowed")
refused_home=$(qm_user_make "$refused")
polkit_session_up "$helper_bin" "$allowed" || fail "no polkit session"
as() {  # USER HOME COMMAND...
  local user=$1 home=$2
  shift 2
  qm_as_user "$user" "$home"
  (cd / && "${QM_AS_USER[@]}" "$@")
}

# 1. An allowed user: the helper runs as root, the caller does not; the system's tools are used.
coproc HELPER { as "$allowed" "$allowed_home" /usr/bin/pkexec "$QM_HELPER" 2>"$work/allowed.err"; }
# shellcheck disable=SC2153  # bash sets HELPER_PID for the coprocess named HELPER
coproc_pid=$HELPER_PID
read -r -t 30 ready <&"${HELPER[0]}" || fail "no ready line from the helper"
[ "$ready" = '{"ready":true}' ] || fail "ready line: $ready"
helper_pid=$(pgrep -f -x "$QM_HELPER" | head -n 1)
[ -n "$helper_pid" ] || fail "no helper process"
[ "$(ps -o uid= -p "$helper_pid" | tr -d ' ')" = 0 ] || fail "the helper does not run as root"
# pkexec names who asked for it.
caller_uid=$(tr '\0' '\n' <"/proc/$helper_pid/environ" | sed -n 's/^PKEXEC_UID=//p')
[ "$caller_uid" = "$(id -u "$allowed")" ] || fail "the helper was asked for by uid '$caller_uid'"
grep -q '^Umask:.0077$' "/proc/$helper_pid/status" || fail "the helper's umask is not 077"
echo '{"method":"checkWireGuard"}' >&"${HELPER[1]}"
read -r -t 30 answer <&"${HELPER[0]}" || fail "no answer"
[ "$answer" = '{"ok":null}' ] || fail "checkWireGuard answered $answer"
pass "allowed user: helper as root (pid $helper_pid), caller uid $caller_uid"

# 2. A second client while the first holds the tunnel: refused with a clear reason.
second=$(as "$allowed" "$allowed_home" /usr/bin/pkexec "$QM_HELPER" </dev/null 2>"$work/second.err") && code=0 || code=$?
[ "$code" = 2 ] || fail "a second helper exited with $code"
[ "$second" = '{"refused":"another Quillmere client is managing the tunnel"}' ] || fail "second helper: $second"
pass "a second helper is refused"

eval "exec ${HELPER[1]}>&-"
wait "$coproc_pid" 2>/dev/null || true
coproc_pid=
grep -q 'wireguard-tools found: /usr/bin/wg-quick' "$work/allowed.err" || fail "no tool line"

# 3. Arguments through pkexec are refused.
out=$(as "$allowed" "$allowed_home" /usr/bin/pkexec "$QM_HELPER" --anything </dev/null 2>"$work/args.err") && code=0 || code=$?
[ "$code" = 2 ] || fail "--anything: exit code $code"
[ "$out" = '{"refused":"it takes no arguments (got \"--anything\")"}' ] || fail "--anything: $out"
grep -q 'Tunnel helper refused to start: it takes no arguments' "$work/args.err" || fail "no refusal line"
pass "arguments through pkexec are refused"

# 4. The caller's environment does not reach the helper: the stand-in tools stay unused and keys
#    stay hidden from the tools' output.
out=$(echo '{"method":"checkWireGuard"}' |
  as "$allowed" "$allowed_home" env QUILLMERE_WG_TOOLS_DIR="$fakewg" QUILLMERE_WG_SKIP_SYSTEM_DIRS=1 \
    WG_HIDE_KEYS=never LD_PRELOAD=/nonexistent.so /usr/bin/pkexec "$QM_HELPER" 2>"$work/env.err") || fail "env: helper failed"
grep -q 'wireguard-tools found: /usr/bin/wg-quick' "$work/env.err" || fail "the caller's tools folder was used"
! grep -q "$fakewg" "$work/env.err" || fail "the stand-in tools were named"
pass "the caller's environment is not the helper's"

# 5. A user polkit does not allow: pkexec's refusal, and no helper ran.
out=$(as "$refused" "$refused_home" /usr/bin/pkexec "$QM_HELPER" </dev/null 2>"$work/refused.err") && code=0 || code=$?
[ "$code" = 127 ] || fail "refused user: exit code $code"
[ -z "$out" ] || fail "refused user got output: $out"
! grep -q 'Quillmere Native' "$work/refused.err" || fail "the helper ran for a refused user"
pass "a user polkit refuses cannot start the helper"

# 6. The diagnostics report from the command line, as the allowed user: the real program asks
#    its helper (through pkexec) for the tunnel's state; secrets planted in the user's settings
#    stay out of it, and only its owner can read it.
if [ -n "$app" ]; then
  config="$allowed_home/.config/Quillmere"
  secrets=("Tr0ub4dor&3-planted" "at-opaque-7f3c9a1e5d0b" "rt-planted-4b8e2d6f0a1c"
    "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=" "FpCyhws9cxwWoV4xELtfJvjJN+zQVRPISllRWgeopVE=")
  as "$allowed" "$allowed_home" mkdir -p "$config"
  printf '[connection]\nkillSwitch=true\n; password=%s\n; access_token=%s\n; refresh_token: %s\n; PrivateKey = %s\n; PresharedKey = %s\n' \
    "${secrets[@]}" | as "$allowed" "$allowed_home" tee "$config/quillmere.ini" >/dev/null
  report="$allowed_home/report.txt"
  as "$allowed" "$allowed_home" env QT_QPA_PLATFORM=offscreen QUILLMERE_TUNNEL_HELPER="$QM_HELPER" \
    "$app" --report "$report" </dev/null >"$work/report.out" 2>"$work/report.err" || fail "--report failed"
  grep -q "^Diagnostics report written to $report$" "$work/report.out" || fail "no report line"
  [ "$(stat -c '%a %U' "$report")" = "600 $allowed" ] || fail "report is $(stat -c '%a %U' "$report")"
  for secret in "${secrets[@]}"; do
    ! grep -qF -- "$secret" "$report" || fail "the report holds a planted secret"
  done
  for expected in "== Tunnel helper ==" "Tunnel up: no" "Kill switch wanted: " "-- wg show --" \
    "-- kill switch table --" "killSwitch=true" "== IPv4 rules =="; do
    grep -qF -- "$expected" "$report" || fail "the report lacks '$expected'"
  done
  grep -q 'Tunnel channel call: getTunnelDiagnostics' "$work/report.err" || fail "the helper was not asked"
  pass "the report from the command line, with the helper's part and no secret"
fi
echo "PASS"
