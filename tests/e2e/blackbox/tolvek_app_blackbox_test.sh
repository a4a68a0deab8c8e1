#!/usr/bin/env bash
# tolvek_app as a user meets it, driven only from outside: the real program and the real
# data/app.so under Xvfb, in the client namespace of a demo world (scripts/demo-world.sh) with
# the reference backend attached to the world's WireGuard server. Input comes from xdotool;
# what the test knows comes from window pixels (x_window_probe), the process's output and exit
# code, `wg`/`ip` in the namespaces, the world's private folders and the backend's journal.
#
#   tolvek_app_blackbox_test.sh TOLVEK_APP DEVBACKEND X_WINDOW_PROBE [SCREENSHOT_DIR]
#
# With SCREENSHOT_DIR, the connected dashboard and the server list of the run are saved there.
# The positions below are those of the 1280 x 720 window the host opens (no window manager,
# 96 dpi); each click is checked by a pixel probe before or after it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
app=$(readlink -f "$1")
backend_bin=$(readlink -f "$2")
probe=$(readlink -f "$3")
shots=${4:-}
world=(bash "$root/scripts/demo-world.sh" --name qmbbox)
source "$root/tests/e2e/demo/demo_world_session.bash"
demo_world_require Xvfb xdotool xdpyinfo curl jq

work=$(mktemp -d)
[ -z "$shots" ] || mkdir -p "$shots"
xvfb_pid=
app_pid=
runs=0
started=$(date +%s)

cleanup() {
  set +e
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  "${world[@]}" down
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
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
  if [ -n "$shots" ] && [ -f "$work/last.png" ]; then
    cp "$work/last.png" "$shots/failure.png" && echo "--- last screenshot kept as $shots/failure.png"
  fi
  exit 1
}

step() { echo "[$(($(date +%s) - started)) s] $*"; }

# ---- the X server and the world ---------------------------------------------------------

# Xvfb picks a free display itself: other X servers may come and go on this machine.
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=:$(head -n 1 "$work/display")
[ "$display" != : ] || fail "Xvfb did not start"
export DISPLAY=$display
xdpyinfo >/dev/null 2>&1 || fail "cannot open the display $display"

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
start_app() {
  runs=$((runs + 1))
  (cd "$(dirname "$app")" &&
    exec "${world[@]}" client env DISPLAY="$display" \
      QUILLMERE_API_BASE_URL=https://127.0.0.1:8443 \
      QUILLMERE_EXTRA_CA_FILE="$state/backend/ca.pem" \
      "$app" >"$work/app.$runs.out" 2>"$work/app.$runs.err") &
  app_pid=$!
  window=
  for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name '^Quillmere$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "tolvek_app ended before its window showed"
    sleep 0.05
  done
  [ -n "$window" ] || fail "no window within 15 s"
}

# Waits for the program's end; its exit code goes to app_exit.
wait_app() {
  for _ in $(seq 600); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$app_pid" 2>/dev/null && fail "tolvek_app still running 30 s after the close"
  app_exit=0
  wait "$app_pid" || app_exit=$?
  app_pid=
}

shot() { "$probe" shot "$window" "$work/last.png" && cp "$work/last.png" "$1"; }
pixel() { "$probe" pixel "$window" "$1" "$2"; }
click() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
  sleep 0.15
}
type_text() {
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool type --delay 5 "$1"
}
key() { xdotool key --window "$window" "$@"; }

# Whether a colour is at a point: probes near each channel (anti-aliasing, blending).
color_near() {  # X Y RRGGBB [TOLERANCE]
  local got want=$3 tol=${4:-24}
  got=$(pixel "$1" "$2") || return 1
  got=${got#\#}
  local i
  for i in 0 2 4; do
    local a=$((16#${got:$i:2})) b=$((16#${want:$i:2}))
    [ $((a > b ? a - b : b - a)) -le "$tol" ] || return 1
  done
}

# ---- the theme's colours ---------------------------------------------------------------

readonly c_success=10b981 c_warning=f59e0b c_danger=ef4444 c_muted=7b8db0
readonly c_surface=08081a c_sidebar=0a1020 c_card=0d1b3e c_primary=7c3aed c_secondary=06b6d4
readonly c_divider=1a2f5a

# ---- where things are in the 1280 x 720 window ------------------------------------------
# Login: the form column (fields move down when the error box shows).
readonly form_region=(760 150 300 450) form_wide_region=(740 150 370 450)
# Home: the sidebar entries, the orb, the status pill and the two transfer cards.
readonly nav_x=120 nav_home_y=141 nav_servers_y=195
readonly orb_x=608 orb_y=376
readonly pill_region=(480 175 260 45) transfer_region=(968 455 280 104)
# Servers: rows of 68 pixels every 78, the first centred at y 207; the check mark of the
# selected row sits at its right end.
readonly row_x=700 first_row_y=207 row_pitch=78 check_x=1211
readonly list_region=(400 172 500 500)
readonly pick_row=0   # the first row: the server with the lowest load

bands() { "$probe" bands "$window" "$@" 2>/dev/null; }
has_color() { [ -n "$(bands "$@")" ]; }  # RRGGBB TOL X Y W H
wait_for() {  # SECONDS COMMAND...: waits until the command succeeds
  local deadline=$(($(date +%s) + $1))
  shift
  while [ "$(date +%s)" -le "$deadline" ]; do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Screens, told apart by what only they paint.
login_fields() { bands "$c_card" 2 "${form_region[@]}"; }
on_login_screen() { color_near 3 3 "$c_sidebar" 2 && [ "$(login_fields | wc -l)" -eq 2 ]; }
on_loading_screen() {
  color_near 3 3 "$c_surface" 1 && color_near 240 360 "$c_surface" 1 &&
    has_color "$c_primary" 40 600 320 80 80
}
on_home_screen() { color_near 240 360 "$c_divider" 2 && color_near 5 360 "$c_sidebar" 2; }
login_error_shown() { on_login_screen && has_color "$c_danger" 40 "${form_wide_region[@]}"; }
# The orb's ring: violet while disconnected, cyan while connected.
on_dashboard() {
  local ring=($((orb_x - 130)) $((orb_y - 4)) 10 8)
  on_home_screen && { has_color "$c_primary" 40 "${ring[@]}" || has_color "$c_secondary" 40 "${ring[@]}"; }
}
pill_protected() { has_color "$c_success" 30 "${pill_region[@]}"; }
# The pill's dot carries the state colour; its label's edges blend into greys, so the muted
# dot alone says nothing: no other state colour may show either.
pill_disconnected() {
  has_color "$c_muted" 10 "${pill_region[@]}" && ! pill_protected &&
    ! has_color "$c_warning" 30 "${pill_region[@]}" && ! has_color "$c_danger" 30 "${pill_region[@]}"
}
transfer_digest() { "$probe" digest "$window" "${transfer_region[@]}"; }
row_y() { echo $((first_row_y + $1 * row_pitch)); }
server_list_loaded() { [ "$(bands "$c_card" 3 "${list_region[@]}" | wc -l)" -ge 3 ]; }
click_server_row() { click "$row_x" "$(row_y "$1")"; }
row_selected() { has_color "$c_secondary" 40 $((check_x - 12)) $(($(row_y "$1") - 12)) 24 24; }

sign_in() {  # EMAIL PASSWORD: into the fields as they are now, then Enter
  local fields email_y password_y
  fields=$(login_fields)
  email_y=$(sed -n 1p <<<"$fields" | awk '{print $2 + int($4 / 2)}')
  password_y=$(sed -n 2p <<<"$fields" | awk '{print $2 + int($4 / 2)}')
  [ -n "$email_y" ] && [ -n "$password_y" ] || fail "the login fields are not where expected"
  click 924 "$email_y"
  type_text "$1"
  click 924 "$password_y"
  type_text "$2"
  key Return
}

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
# The start-up checks run before the window shows (the left-over check finds nothing here).
grep -q 'wireguard-tools found: /usr/bin/wg-quick' "$work/app.1.err" || fail "no tool line at start"
grep -q 'Tunnel method channel registered' "$work/app.1.err" || fail "no channel line at start"
seen_loading=
for _ in $(seq 100); do
  if on_loading_screen; then seen_loading=1; fi
  on_login_screen && break
  sleep 0.05
done
on_login_screen || fail "no login screen"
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
handshake=$(in_client wg show Quillmere latest-handshakes | cut -f2)
for _ in $(seq 50); do
  [ "${handshake:-0}" -gt 0 ] && break
  sleep 0.2
  handshake=$(in_client wg show Quillmere latest-handshakes | cut -f2)
done
[ "${handshake:-0}" -gt 0 ] || fail "no handshake with the server"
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

# ---- 6. kill -9 while connected; the next start removes the left-over tunnel ----------------

step "6. kill -9 while connected, then start again"
start_app
wait_for 10 on_login_screen || fail "no login screen on the second run"
sign_in demo@quillmere.test quillmere-demo
wait_for 10 on_home_screen || fail "no home screen on the second run"
click "$orb_x" "$orb_y"
wait_for 60 pill_protected || fail "the third connect did not reach PROTECTED"
remember_key
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=
tunnel_up || fail "the tunnel went with the killed program (expected it left over)"
start_app
# The window is up: by now the left-over tunnel must be gone.
! tunnel_up || fail "the left-over tunnel is still there when the window shows"
grep -q 'WARNING: Found orphaned Quillmere tunnel, cleaning up...' "$work/app.3.err" ||
  fail "no left-over line at start"
"$probe" close "$window"
wait_app
[ "$app_exit" -eq 0 ] || fail "exit code $app_exit after the last close"

# ---- 7. nothing left behind; no secret in what was captured ---------------------------------

step "7. leftovers and secrets"
in_client wg show interfaces >"$work/wg.after" 2>&1 || true
[ ! -s "$work/wg.after" ] || fail "WireGuard interfaces left in the client: $(cat "$work/wg.after")"
api GET /__control/requests >"$work/journal.json"
secrets_in "$work"/app.*.out "$work"/app.*.err "$work/backend.out" "$work/backend.err" \
  "$work/journal.json" "$work/world.log" && fail "a private key or a token reached captured output"
"${world[@]}" down
for ns in qmbbox-server qmbbox-client; do
  ! ip netns list | grep -q "^$ns" || fail "namespace $ns left"
done
! pgrep -af 'wireguard-go (qmbbox|Quillmere)' >/dev/null || fail "wireguard-go left running"
[ ! -e "$state" ] || fail "world files left"
! grep -qsFf "$work/keys" /var/lib/Quillmere/Quillmere.conf || fail "a configuration file in the machine's folder"
step "PASS: first connect to PROTECTED in $connect_ms ms; loading screen at start: ${seen_loading:+seen}${seen_loading:-too short to catch}"
