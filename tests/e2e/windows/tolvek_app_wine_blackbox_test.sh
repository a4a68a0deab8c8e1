#!/usr/bin/env bash
# tolvek_app.exe as a user meets it, under Wine, driven only from outside: the installed
# Windows build (the windows platform plug-in, data\app.so) on a private Xvfb, against the
# reference backend on loopback (its CA as the extra CA file), with the stand-in wireguard.exe
# and wg.exe where WireGuard for Windows puts its own. Input comes from xdotool (Wine's windows
# are X windows); what the test knows comes from window pixels (x_window_probe), the program's
# output and exit code, the stand-in tools' state folder, the prefix's files and the backend's
# request journal.
#
#   tolvek_app_wine_blackbox_test.sh BUILD_DIR WINEPREFIX DEVBACKEND X_WINDOW_PROBE FAKEWG_DIR
#                                    [SCREENSHOT_DIR]
#
# With SCREENSHOT_DIR, the login screen and the connected dashboard are saved there as
# windows-login.png and windows-dashboard-connected.png (the client area, without Wine's frame).
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=$1
export WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
backend_bin=$(readlink -f "$3")
probe=$(readlink -f "$4")
fakewg=$5
shots=${6:-}
unset WINEPATH
wine=/usr/lib/wine/wine64
# shellcheck source=scripts/private-xvfb.bash
source "$root/scripts/private-xvfb.bash"
# shellcheck source=scripts/wait-until.bash
source "$root/scripts/wait-until.bash"
# shellcheck source=tests/e2e/windows/installed_app.bash
source "$root/tests/e2e/windows/installed_app.bash"
# shellcheck source=tests/e2e/windows/linux_tools.bash
source "$root/tests/e2e/windows/linux_tools.bash"
linux_tool_current "$backend_bin" "$root/tools/devbackend" || exit 1
linux_tool_current "$probe" "$root/tests/e2e/blackbox/x_window_probe.cpp" \
  "$root/tests/host/support/x_close_request.h" || exit 1

work=$(mktemp -d)
program_dir="$WINEPREFIX/drive_c/Program Files/WireGuard"
config="$WINEPREFIX/drive_c/ProgramData/Quillmere/Quillmere.conf"
tools_state=$work/fakewg
backend_pid=
window=
started=$(date +%s)

cleanup() {
  set +e
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$backend_pid" ] && kill "$backend_pid" 2>/dev/null && wait "$backend_pid" 2>/dev/null
  private_xvfb_stop
  rm -rf "$work" "$program_dir"
  rm -f "$config"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Lines that carry no secret by construction are shown to explain a failure.
fail() {
  echo "FAIL: $*"
  local f
  for f in "$work/app.err" "$work/app.out" "$work/backend.err"; do
    [ -f "$f" ] || continue
    echo "--- $(basename "$f") (last lines)"
    tail -n 40 "$f" | grep -v -i -e 'privatekey' -e 'private_key' -e 'token'
  done
  if [ -n "$window" ] && [ -n "$shots" ] && "$probe" shot "$window" "$work/last.png" 2>/dev/null; then
    cp "$work/last.png" "$shots/windows-failure.png" && echo "--- last screenshot: $shots/windows-failure.png"
  fi
  exit 1
}
step() { echo "[$(($(date +%s) - started)) s] $*"; }
[ -z "$shots" ] || mkdir -p "$shots"

# ---- the X server, the installed program, the stand-in tools, the backend ------------------

private_xvfb_start "$work/x" 1600x900x24 || fail "no private X server"
install_dir=$work/Quillmere
cmake --install "$build" --prefix "$install_dir" >"$work/install.log" ||
  fail "install: $(tail -5 "$work/install.log")"
mkdir -p "$program_dir" "$tools_state/tunnels"
cp "$fakewg/wireguard.exe" "$fakewg/wg.exe" "$program_dir/"
windows_path() { local path=${1//\//\\}; echo "Z:$path"; }
export QUILLMERE_FAKEWG_STATE
QUILLMERE_FAKEWG_STATE=$(windows_path "$tools_state")

"$backend_bin" --state "$work/backend" --port 0 --enable-control --endpoint-host 192.0.2.1 \
  --ready-file "$work/backend.ready" >"$work/backend.out" 2>"$work/backend.err" &
backend_pid=$!
wait_until 20 test -s "$work/backend.ready" || fail "the reference backend did not start"
base_url=$(head -n 1 "$work/backend.ready")
api() {  # METHOD PATH: a control call to the backend
  curl -sS --cacert "$work/backend/ca.pem" -X "$1" "$base_url$2" \
    -H "X-Quillmere-Control-Token: $(cat "$work/backend/control-token")"
}
app_ended() { ! kill -0 "$app_pid" 2>/dev/null; }
journal_count() { api GET /__control/requests | jq "[.[] | select(.path == \"$1\")] | length"; }

closes_to_quit

# ---- 1. start: the login screen -------------------------------------------------------------

step "1. start"
(cd "$install_dir" &&
  QUILLMERE_API_BASE_URL=$base_url QUILLMERE_EXTRA_CA_FILE=$(windows_path "$work/backend/ca.pem") \
    exec "$wine" ./tolvek_app.exe) >"$work/app.out" 2>"$work/app.err" &
app_pid=$!
wait_until 60 installed_window_shown_or_gone || fail "no window within 60 s"
[ -n "$window" ] || fail "tolvek_app ended before its window showed"
grep -qF '[Quillmere Native] WireGuard for Windows found: C:\\Program Files\\WireGuard\\wireguard.exe' \
  "$work/app.err" || fail "the stand-in wireguard.exe was not found"

# Wine draws the window's frame itself (no window manager): a caption above, equal borders on
# the other sides. The client area starts where the login screen's left panel does.
client_origin() {
  local band
  band=$("$probe" bands "$window" 0a1020 2 0 0 60 60 2>/dev/null | head -n 1)
  [ -n "$band" ] || return 1
  read -r client_x client_y _ <<<"$band"
}
wait_until 30 client_origin || fail "no login screen within 30 s"
client_w=$((1280 - 2 * client_x))
client_h=$((720 - client_y - client_x))
# shellcheck source=tests/e2e/blackbox/window_driver.bash
source "$root/tests/e2e/blackbox/window_driver.bash"
# The client area alone, as the Linux screenshots show it.
client_shot() { "$probe" shot "$window" "$work/last.png" "$client_x" "$client_y" "$client_w" "$client_h"; }
wait_for 10 on_login_screen || fail "no login screen"
[ -z "$shots" ] || { client_shot && cp "$work/last.png" "$shots/windows-login.png"; } ||
  fail "no screenshot of the login screen"

# ---- 2. sign in with the demo account --------------------------------------------------------

step "2. sign in"
sign_in demo@quillmere.test quillmere-demo
wait_for 20 on_home_screen || fail "no home screen after signing in"
wait_for 10 on_dashboard || fail "no dashboard"
[ "$(journal_count /auth/login)" -eq 1 ] || fail "expected one sign-in request"

# ---- 3. connect: PROTECTED, the tunnel service installed, counters that move ---------------

step "3. connect"
click "$orb_x" "$orb_y"
wait_for 60 pill_protected || fail "the pill did not turn to PROTECTED within 60 s"
[ -f "$config" ] || fail "no configuration file while connected"
[ -f "$tools_state/tunnels/Quillmere" ] || fail "no tunnel service while connected"
key=$(sed -n 's/^PrivateKey *= *//p' "$config" | tr -d '\r')
[ -n "$key" ] || fail "no private key in the configuration file"
# The stand-in wg.exe reports what its state folder says; the next 3-s poll shows it.
transfer_changed() { [ "$(transfer_digest)" != "$before" ]; }
for counters in "1048576 65536" "5242880 262144"; do
  before=$(transfer_digest)
  echo "$counters" >"$tools_state/counters"
  wait_for 15 transfer_changed || fail "the transfer cards did not change after $counters"
done
[ -z "$shots" ] || { client_shot && cp "$work/last.png" "$shots/windows-dashboard-connected.png"; } ||
  fail "no screenshot of the dashboard"

# ---- 4. disconnect --------------------------------------------------------------------------

step "4. disconnect"
click "$orb_x" "$orb_y"
wait_for 30 pill_disconnected || fail "the pill did not return to DISCONNECTED"
[ ! -e "$config" ] || fail "configuration file left after disconnecting"
[ ! -e "$tools_state/tunnels/Quillmere" ] || fail "tunnel service left after disconnecting"
[ "$(journal_count /sessions/disconnect)" -eq 1 ] || fail "the backend was not told of the disconnect"
[ "$(api GET /__control/sessions | jq length)" -eq 0 ] || fail "a session is still open"

# ---- 5. close: exit code 0, nothing left behind, no secret in the output ---------------------

step "5. close"
# taskkill without /f asks the window to close (WM_CLOSE), as a user closing it does.
"$wine" taskkill /im tolvek_app.exe >/dev/null 2>&1 || fail "taskkill failed"
wait_until 30 app_ended || fail "tolvek_app still running 30 s after the close"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "exit code $status after closing"
[ ! -e "$config" ] || fail "configuration file left after closing"
[ ! -e "$tools_state/tunnels/Quillmere" ] || fail "tunnel service left after closing"
[ "$(grep -c '^install ' "$tools_state/calls.log")" -eq 1 ] || fail "expected one service install"
[ "$(grep -c '^uninstall ' "$tools_state/calls.log")" -ge 1 ] || fail "the service was never removed"
! grep -qF -- "$key" "$work/app.out" "$work/app.err" "$work/backend.out" "$work/backend.err" ||
  fail "the private key reached captured output"
# Tokens are 32 random bytes in URL-safe Base64 (43 characters); nothing else we print is.
! grep -qP '(?<![A-Za-z0-9_+/=-])[A-Za-z0-9_-]{43}(?![A-Za-z0-9_+/=-])' "$work/app.out" "$work/app.err" ||
  fail "a token reached the program's output"
step "PASS: signed in, PROTECTED with moving counters, disconnected and closed with 0 under Wine"
