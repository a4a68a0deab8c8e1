#!/usr/bin/env bash
# tolvek_app as a user meets it, driven only from outside: the real program and the real
# data/app.so under Xvfb, in the client namespace of a demo world (scripts/demo-world.sh) with
# the reference backend attached to the world's WireGuard server. The program runs as an
# unprivileged user; its tunnel helper runs as root through pkexec and the project's polkit
# action (scripts/polkit-session.bash). Input comes from xdotool; what the test knows comes
# from window pixels (x_window_probe), the process's output and exit code, `wg`/`ip` in the
# namespaces, the world's private folders and the backend's journal.
#
#   tolvek_app_blackbox_test.sh TOLVEK_APP DEVBACKEND X_WINDOW_PROBE HELPER [SCREENSHOT_DIR]
#
# With SCREENSHOT_DIR, the connected dashboard and the server list of the run are saved there.
# The positions below are those of the 1280 x 720 window the host opens (no window manager,
# 96 dpi); each click is checked by a pixel probe before or after it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
app=$(readlink -f "$1")
backend_bin=$(readlink -f "$2")
probe=$(readlink -f "$3")
helper_bin=$(readlink -f "$4")
shots=${5:-}
world=(bash "$root/scripts/demo-world.sh" --name qmbbox)
source "$root/tests/e2e/demo/demo_world_session.bash"
source "$root/scripts/polkit-session.bash"
source "$root/scripts/private-xvfb.bash"
demo_world_require Xvfb xdotool xdpyinfo xauth curl jq pkexec setpriv
# The desktop user polkit lets run the helper, and one it does not.
gui_user=qmbbox$$
denied_user=qmbbdeny$$

work=$(mktemp -d)
[ -z "$shots" ] || mkdir -p "$shots"
app_pid=
runs=0
started=$(date +%s)

cleanup() {
  set +e
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  "${world[@]}" down
  private_xvfb_stop
  polkit_session_down
  qm_user_remove "$gui_user"
  qm_user_remove "$denied_user"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Lines that carry no secret by construction are shown to explain a failure.
fail() {
  echo "FAIL: $*"
  local f
  for f in "$work"/app.*.err "$work"/app.*.out "$work/backend.err"; do
    [ -f "$f" ] || continue
    echo "--- $(basename "$f") (last lines)"
    tail -n 40 "$f" | grep -v -i -e 'privatekey' -e 'private_key' -e 'token'
  done
  # For a closer look: the captured output (not the remembered keys) to a folder of one's own.
  if [ -n "${QUILLMERE_BLACKBOX_KEEP:-}" ]; then
    mkdir -p "$QUILLMERE_BLACKBOX_KEEP"
    find "$work" -maxdepth 1 -type f ! -name keys -exec cp {} "$QUILLMERE_BLACKBOX_KEEP" \;
  fi
  # The window as it is now, when there is one.
  [ -z "$window" ] || "$probe" shot "$window" "$work/last.png" 2>/dev/null || true
  if [ -n "$shots" ] && [ -f "$work/last.png" ]; then
    cp "$work/last.png" "$shots/failure.png" && echo "--- last screenshot kept as $shots/failure.png"
  fi
  exit 1
}

step() { echo "[$(($(date +%s) - started)) s] $*"; }

# ---- the X server and the world ---------------------------------------------------------

private_xvfb_start "$work/x" 1600x900x24 || fail "no private X server"
display=$DISPLAY

gui_home=$(qm_user_make "$gui_user")
denied_home=$(qm_user_make "$denied_user")
polkit_session_up "$helper_bin" "$gui_user" || fail "no polkit session for the helper"
# Each user gets the X cookie as a file of their own.
for user_home in "$gui_user:$gui_home" "$denied_user:$denied_home"; do
  install -m 600 -o "${user_home%%:*}" "$XAUTHORITY" "${user_home#*:}/.Xauthority"
  qm_user_closes_to_quit "${user_home%%:*}" "${user_home#*:}"
done

"${world[@]}" up 2>"$work/world.log" || fail "world up: $(cat "$work/world.log")"
state=$("${world[@]}" state-dir)
config=$("${world[@]}" config-file)
demo_world_start_backend "$backend_bin"

journal() { api GET /__control/requests; }
open_sessions() { api GET /__control/sessions | jq length; }
in_client() { "${world[@]}" client "$@"; }
tunnel_up() { in_client ip link show Quillmere >/dev/null 2>&1; }

# ---- the program ----------------------------------------------------------------------

window=
start_app() {  # [USER HOME]: the allowed desktop user unless another is named
  local user=${1:-$gui_user} home=${2:-$gui_home}
  runs=$((runs + 1))
  install -m 644 -o "$user" "$state/backend/ca.pem" "$home/ca.pem"
  qm_as_user "$user" "$home"
  (cd "$(dirname "$app")" &&
    exec "${world[@]}" client "${QM_AS_USER[@]}" DISPLAY="$display" XAUTHORITY="$home/.Xauthority" \
      QUILLMERE_API_BASE_URL=https://127.0.0.1:8443 \
      QUILLMERE_EXTRA_CA_FILE="$home/ca.pem" QUILLMERE_TUNNEL_HELPER="$QM_HELPER" \
      "$app" >"$work/app.$runs.out" 2>"$work/app.$runs.err") &
  app_pid=$!
  wait_for_window "$app_pid" 15
}
# The program's and its helper's processes.
gui_pid() { pgrep -u "$1" -x tolvek_app | head -n 1; }
helper_pid() { pgrep -f -x "$QM_HELPER" | head -n 1; }
log_has() { grep -qF -- "$2" "$work/app.$1.err"; }  # RUN TEXT

# Waits for the program's end; its exit code goes to app_exit.
app_ended() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_app() {
  wait_until 30 app_ended || fail "tolvek_app still running 30 s after the close"
  app_exit=0
  wait "$app_pid" || app_exit=$?
  app_pid=
}

source "$root/tests/e2e/blackbox/window_driver.bash"


secrets_in() {  # FILE...: whether a private key or a token shows in these files
  local keys=()
  [ -f "$work/keys" ] && mapfile -t keys <"$work/keys"
  local key
  for key in "${keys[@]}"; do
    grep -qF -- "$key" "$@" && return 0
  done
  # Tokens are 32 random bytes in URL-safe Base64 (43 characters); nothing else we print is.
  grep -qP '(?<![A-Za-z0-9_+/=-])[A-Za-z0-9_-]{43}(?![A-Za-z0-9_+/=-])' "$@"
}
# Keeps the private key of the running tunnel, read from its configuration file.
remember_key() {
  sed -n 's/^PrivateKey *= *//p' "$config" >>"$work/keys"
  chmod 600 "$work/keys"
}

# ---- 1. start: start-up lines, the loading screen, then the login screen --------------------

step "1. start"
start_app
# The start-up checks run in the root helper beside the first frame.
wait_for 30 log_has 1 'wireguard-tools found: /usr/bin/wg-quick' || fail "no tool line at start"
log_has 1 'Tunnel method channel registered' || fail "no channel line at start"
[ "$(ps -o uid= -p "$(gui_pid "$gui_user")" | tr -d ' ')" = "$(id -u "$gui_user")" ] ||
  fail "tolvek_app does not run as the desktop user"
[ "$(ps -o uid= -p "$(helper_pid)" | tr -d ' ')" = 0 ] || fail "the tunnel helper does not run as root"
seen_loading=
login_after_loading() {
  if on_loading_screen; then seen_loading=1; fi
  on_login_screen
}
wait_until 5 login_after_loading || fail "no login screen"
shot "$work/login.png"

# ---- 2. a wrong password shows the error box; the demo account signs in ---------------------

step "2. sign in"
# The backend answers the sign-in slowly once, so the loading screen can be seen in between.
api POST /__control/next '{"path":"/auth/login","action":"delay","delay_ms":1500}' >/dev/null
sign_in demo@quillmere.test wrong-password
wait_for 5 on_loading_screen || fail "no loading screen while signing in"
wait_for 10 login_error_shown || fail "no error box after a wrong password"
sign_in demo@quillmere.test quillmere-demo
wait_for 10 on_home_screen || fail "no home screen after signing in"
[ "$(journal | jq '[.[] | select(.path == "/auth/login")] | length')" -eq 2 ] ||
  fail "expected two sign-in requests"

# ---- 3. select a server, back to the dashboard, connect -----------------------------------

step "3. connect"
click "$nav_x" "$nav_servers_y"
wait_for 10 server_list_loaded || fail "no server list"
click_server_row "$pick_row"
wait_for 3 row_selected "$pick_row" || fail "the row did not take the selection"
[ -n "$shots" ] && shot "$shots/real-server-list.png"
click "$nav_x" "$nav_home_y"
wait_for 3 on_dashboard || fail "no dashboard"
click "$orb_x" "$orb_y"
connect_started=$(date +%s%N)
wait_for 60 pill_protected || fail "the pill did not turn to PROTECTED within 60 s"
connect_ms=$((($(date +%s%N) - connect_started) / 1000000))
tunnel_up || fail "no Quillmere interface while connected"
remember_key
handshake=
handshake_seen() {
  handshake=$(in_client wg show Quillmere latest-handshakes | cut -f2)
  [ "${handshake:-0}" -gt 0 ]
}
wait_until 10 handshake_seen || fail "no handshake with the server"
[ $(($(date +%s) - handshake)) -le 30 ] || fail "the handshake is not recent"
in_client ping -c 2 -W 2 10.8.0.1 >/dev/null || fail "no answer through the tunnel"
# The transfer cards change with the next 3-s counter poll (the world pings once a second).
before=$(transfer_digest)
transfer_changed() { [ "$(transfer_digest)" != "$before" ]; }
wait_for 10 transfer_changed || fail "the transfer cards did not change between two polls"
[ -n "$shots" ] && shot "$shots/real-dashboard-connected.png"

# ---- 4. disconnect ------------------------------------------------------------------------

step "4. disconnect"
click "$orb_x" "$orb_y"
wait_for 30 pill_disconnected || fail "the pill did not return to DISCONNECTED"
! tunnel_up || fail "interface left after disconnecting"
[ ! -f "$config" ] || fail "configuration file left after disconnecting"
[ "$(journal | jq '[.[] | select(.path == "/sessions/disconnect")] | length')" -eq 1 ] ||
  fail "the backend was not told of the disconnect"
[ "$(open_sessions)" -eq 0 ] || fail "a session is still open after disconnecting"

# ---- 5. connect again, then close the window ------------------------------------------------

step "5. close while connected"
click "$orb_x" "$orb_y"
wait_for 60 pill_protected || fail "the second connect did not reach PROTECTED"
remember_key
"$probe" close "$window"
wait_app
[ "$app_exit" -eq 0 ] || fail "exit code $app_exit after closing the window"
grep -q 'OnDestroy: Tearing down active tunnel' "$work/app.1.err" || fail "no teardown line on close"
! tunnel_up || fail "interface left after closing"
[ ! -f "$config" ] || fail "configuration file left after closing"
# Closing tears the tunnel down but does not tell the backend: the session stays open.
[ "$(journal | jq '[.[] | select(.path == "/sessions/disconnect")] | length')" -eq 1 ] ||
  fail "closing the window sent a disconnect"
[ "$(open_sessions)" -eq 1 ] || fail "expected the session to stay open at the backend"

# ---- 6. kill -9 of the program while connected: its helper removes the tunnel at once -------

sign_in_and_connect() {  # WHAT: the login screen to PROTECTED on a fresh start
  wait_for 10 on_login_screen || fail "no login screen ($1)"
  sign_in demo@quillmere.test quillmere-demo
  wait_for 10 on_home_screen || fail "no home screen ($1)"
  click "$orb_x" "$orb_y"
  wait_for 60 pill_protected || fail "no PROTECTED ($1)"
  remember_key
}
gone() { ! tunnel_up && [ ! -f "$config" ]; }

step "6. kill -9 of tolvek_app while connected"
start_app
sign_in_and_connect "second run"
kill -KILL "$(gui_pid "$gui_user")"
wait "$app_pid" 2>/dev/null || true
app_pid=
wait_for 3 gone || fail "tunnel or key file still there 3 s after the program was killed"
log_has 2 'Helper: ending, tearing down active tunnel' || fail "no helper teardown line"

# ---- 7. kill -9 of the helper while connected: the program says so, the next connect works ---

step "7. kill -9 of the helper while connected"
start_app
sign_in_and_connect "third run"
kill -KILL "$(helper_pid)"
# The next counters poll finds the helper gone: the error state, not PROTECTED.
wait_for 10 pill_error || fail "the pill did not show the error after the helper was killed"
log_has 3 'ERROR: The tunnel helper stopped: killed by signal 9' || fail "no helper-stopped line"
tunnel_up || fail "the killed helper's tunnel went (expected it left over)"
click "$orb_x" "$orb_y"
wait_for 60 pill_protected || fail "the connect after the helper was killed did not reach PROTECTED"
remember_key
log_has 3 'WARNING: Found orphaned Quillmere tunnel, cleaning up...' ||
  fail "the new helper did not remove the left-over tunnel"

# ---- 8. kill -9 of both: the next start removes the left-over tunnel -------------------------

step "8. kill -9 of the helper and the program, then start again"
kill -KILL "$(helper_pid)"
kill -KILL "$(gui_pid "$gui_user")"
wait "$app_pid" 2>/dev/null || true
app_pid=
tunnel_up || fail "the tunnel went with the killed processes (expected it left over)"
start_app
wait_for 30 gone || fail "the left-over tunnel is still there after the next start"
log_has 4 'WARNING: Found orphaned Quillmere tunnel, cleaning up...' || fail "no left-over line at start"
"$probe" close "$window"
wait_app
[ "$app_exit" -eq 0 ] || fail "exit code $app_exit after closing"

# ---- 9. a user polkit refuses: a clear error, no tunnel, no file ------------------------------

step "9. a user polkit does not allow"
start_app "$denied_user" "$denied_home"
wait_for 30 log_has 5 'The tunnel helper could not be started: polkit did not authorize it' ||
  fail "no refusal line at start"
sign_in demo@quillmere.test quillmere-demo
wait_for 10 on_home_screen || fail "no home screen for the refused user"
click "$orb_x" "$orb_y"
wait_for 30 pill_error || fail "no error shown when polkit refuses"
[ "$(grep -c 'The tunnel helper could not be started: polkit did not authorize it' "$work/app.5.err")" -ge 2 ] ||
  fail "the connect did not try the helper again"
! tunnel_up || fail "a tunnel came up for the refused user"
[ ! -f "$config" ] || fail "a configuration file was written for the refused user"
"$probe" close "$window"
wait_app
[ "$app_exit" -eq 0 ] || fail "exit code $app_exit after the refused user closed"

# ---- 10. nothing left behind; no secret in what was captured --------------------------------

step "10. leftovers and secrets"
in_client wg show interfaces >"$work/wg.after" 2>&1 || true
[ ! -s "$work/wg.after" ] || fail "WireGuard interfaces left in the client: $(cat "$work/wg.after")"
api GET /__control/requests >"$work/journal.json"
secrets_in "$work"/app.*.out "$work"/app.*.err "$work/backend.out" "$work/backend.err" \
  "$work/journal.json" "$work/world.log" && fail "a private key or a token reached captured output"
"${world[@]}" down
for ns in qmbbox-server qmbbox-client; do
  ! ip netns list | grep -q "^$ns" || fail "namespace $ns left"
done
# Processes of other worlds on this machine (another test, a demo) are not ours to count.
others=$(ip netns list | awk '$1 !~ /^qmbbox-/ { print $1 }' | while read -r ns; do ip netns pids "$ns"; done)
for pid in $(pgrep -f 'wireguard-go (qmbbox|Quillmere)' || true); do
  grep -qx "$pid" <<<"$others" || fail "wireguard-go left running: $(ps -o args= -p "$pid")"
done
[ ! -e "$state" ] || fail "world files left"
! grep -qsFf "$work/keys" /var/lib/Quillmere/Quillmere.conf || fail "a configuration file in the machine's folder"
step "PASS: first connect to PROTECTED in $connect_ms ms; loading screen at start: ${seen_loading:+seen}${seen_loading:-too short to catch}"
