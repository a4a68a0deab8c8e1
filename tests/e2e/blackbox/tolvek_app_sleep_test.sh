#!/usr/bin/env bash
# Sleep and resume as the user's machine goes through them, with the whole client: the real
# tolvek_app and data/app.so as an unprivileged user under a private Xvfb, its tunnel helper as
# root through pkexec and the project's polkit action, a real tunnel in a demo world's
# namespaces (scripts/demo-world.sh), and a logind stand-in on a private system bus that the
# client finds through DBUS_SYSTEM_BUS_ADDRESS (pkexec and the helper keep the machine's bus).
# A "sleep" is what a laptop does: logind says PrepareForSleep(true), the program is frozen
# (SIGSTOP) and the client's link goes down; at the "resume" the link comes back, the program
# thaws and logind says PrepareForSleep(false).
#
#   1. a short sleep: the handshake is still current, the client looks at once and leaves the
#      tunnel alone; the dashboard says "Back from sleep: the tunnel is up";
#   2. a long sleep (past WireGuard's 180 s) after which the server does not answer: the client
#      re-applies the endpoint, and when no handshake is back 10 s after the resume it connects
#      again to the same server in place (a new backend session, the old one closed); the
#      dashboard says so;
#   3. a network change (the outside address moves to another subnet behind a new default
#      route): the same session carries on and the dashboard says "Network changed: tunnel
#      re-established".
# The kill switch holds throughout: its table stays, and a capture on the wire holds nothing
# from the client but WireGuard's UDP to the server (and ARP, IPv6 neighbour discovery).
# What the dashboard says is read from the program's accessibility tree (its opt-in probe,
# QUILLMERE_BENCH_PROBE=1, app/probe/bench_probe.h). Prints the times from each resume (and the
# move) to the first look, to the caption and to the first ping through the tunnel; nothing
# asserts on them.
#
#   tolvek_app_sleep_test.sh TOLVEK_APP DEVBACKEND X_WINDOW_PROBE HELPER LOGIND_STAND_IN
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
app=$(readlink -f "$1")
backend_bin=$(readlink -f "$2")
probe=$(readlink -f "$3")
helper_bin=$(readlink -f "$4")
stand_in=$(readlink -f "$5")
world=(bash "$root/scripts/demo-world.sh" --name qmwake)
source "$root/tests/e2e/demo/demo_world_session.bash"
source "$root/scripts/polkit-session.bash"
source "$root/scripts/private-xvfb.bash"
source "$root/scripts/private-system-bus.bash"
demo_world_require Xvfb xdotool xauth curl jq pkexec setpriv dbus-daemon tcpdump nft
gui_user=qmwake$$
readonly server_ip=192.0.2.1 wg_port=51820 veth_cli=qmwake-c veth_srv=qmwake-s

work=$(mktemp -d)
app_pid='' ping_pid='' capture_pid=''
window=
started=$(date +%s)

cleanup() {
  set +e
  [ -n "$app_pid" ] && kill -CONT "$(gui_pid)" 2>/dev/null
  local pid
  for pid in "$app_pid" "$ping_pid" "$capture_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
  done
  { exec 9>&-; } 2>/dev/null
  "${world[@]}" down
  for pid in "$app_pid" "$ping_pid" "$capture_pid" "${backend_pid:-}"; do
    [ -n "$pid" ] && wait "$pid" 2>/dev/null
  done
  private_system_bus_stop
  private_xvfb_stop
  polkit_session_down
  qm_user_remove "$gui_user"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "FAIL: $*"
  local f
  for f in "$work/app.log" "$work/backend.err" "$QM_ROOT_DIR/system-bus/logind.err" \
    "$QM_ROOT_DIR/system-bus/bus.log"; do
    [ -f "$f" ] || continue
    echo "--- $(basename "$f") (last lines)"
    tail -n 60 "$f" | grep -v -i -e 'privatekey' -e 'private_key' -e 'token' -e 'busy '
  done
  exit 1
}
step() { echo "[$(($(date +%s) - started)) s] $*"; }
now() { echo "$EPOCHREALTIME"; }
seconds_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

# ---- X, the user, polkit, the world ----------------------------------------------------------

private_xvfb_start "$work/x" 1600x900x24 || fail "no private X server"
display=$DISPLAY
gui_home=$(qm_user_make "$gui_user")
polkit_session_up "$helper_bin" "$gui_user" || fail "no polkit session for the helper"
install -m 600 -o "$gui_user" "$XAUTHORITY" "$gui_home/.Xauthority"
qm_user_closes_to_quit "$gui_user" "$gui_home"

"${world[@]}" up 2>"$work/world.log" || fail "world up: $(cat "$work/world.log")"
state=$("${world[@]}" state-dir)
demo_world_start_backend "$backend_bin"
in_client() { "${world[@]}" client "$@"; }
in_server() { "${world[@]}" server "$@"; }
journal() { api GET /__control/requests; }

# ---- the private system bus and logind on it --------------------------------------------------

private_system_bus_start "$QM_ROOT_DIR/system-bus" "$gui_user" || fail "no private system bus"
logind_stand_in_start "$stand_in" || fail "no logind stand-in"
logind() { logind_stand_in_say "$1" || fail "logind stand-in: $1"; }  # sleep | resume

# ---- the program ------------------------------------------------------------------------------

# Every line of the program's output with the time it came, for the figures.
stamp() { while IFS= read -r l; do printf '%s %s\n' "$EPOCHREALTIME" "$l"; done; }
mkfifo "$work/probe.in"
install -m 644 -o "$gui_user" "$state/backend/ca.pem" "$gui_home/ca.pem"
qm_as_user "$gui_user" "$gui_home"
(cd "$(dirname "$app")" &&
  exec "${world[@]}" client "${QM_AS_USER[@]}" DISPLAY="$display" XAUTHORITY="$gui_home/.Xauthority" \
    QUILLMERE_API_BASE_URL=https://127.0.0.1:8443 QUILLMERE_EXTRA_CA_FILE="$gui_home/ca.pem" \
    QUILLMERE_TUNNEL_HELPER="$QM_HELPER" QUILLMERE_BENCH_PROBE=1 \
    DBUS_SYSTEM_BUS_ADDRESS="$private_system_bus_address" \
    "$app" <"$work/probe.in" > >(stamp >"$work/app.log") 2>&1) &
app_pid=$!
exec 9>"$work/probe.in"
gui_pid() { pgrep -u "$gui_user" -x tolvek_app | head -n 1; }
helper_pid() { pgrep -f -x "$QM_HELPER" | head -n 1; }
log_has() { grep -qF -- "$1" "$work/app.log"; }
# The time of the first line with TEXT after the time AFTER.
stamp_of() {  # TEXT AFTER
  awk -v t="$2" -v text="$1" 'index($0, text) && $1 + 0 >= t + 0 { print $1; exit }' "$work/app.log"
}
logged_since() { [ -n "$(stamp_of "$1" "$2")" ]; }

source "$root/tests/e2e/blackbox/window_driver.bash"
wait_for_window "$app_pid" 15
[ "$(ps -o uid= -p "$(gui_pid)" | tr -d ' ')" = "$(id -u "$gui_user")" ] ||
  fail "tolvek_app does not run as the desktop user"

# What a screen reader would read under the orb.
caption_read=
read_caption() {  # PREFIX: sets caption_read when a label starting with PREFIX shows
  local asked
  asked=$(now)
  echo "read label $1" >&9
  probe_answered() {
    logged_since '[BenchProbe] reads label: ' "$asked" || logged_since '[BenchProbe] not found label ' "$asked"
  }
  wait_for 5 probe_answered || fail "the probe did not answer"
  caption_read=$(awk -v t="$asked" '$1 + 0 >= t + 0 && /\[BenchProbe\] reads label: / {
    sub(/.*\[BenchProbe\] reads label: /, ""); print; exit }' "$work/app.log")
  [ -n "$caption_read" ]
}

step "sign in and connect"
wait_for 30 on_login_screen || fail "no login screen"
sign_in demo@quillmere.test quillmere-demo
wait_for 10 on_home_screen || fail "no home screen after signing in"
# The signed-in part of the client watches logind.
wait_for 10 log_has '[SleepWatcher] Watching logind for sleep and resume' ||
  fail "the client does not watch logind on the private system bus"
wait_for 3 on_dashboard || fail "no dashboard"
click "$orb_x" "$orb_y"
wait_for 60 pill_protected || fail "the pill did not turn to PROTECTED"
[ "$(ps -o uid= -p "$(helper_pid)" | tr -d ' ')" = 0 ] || fail "the tunnel helper does not run as root"
handshake=
handshake_seen() {
  handshake=$(in_client wg show Quillmere latest-handshakes | cut -f2)
  [ "${handshake:-0}" -gt 0 ]
}
wait_until 15 handshake_seen || fail "no handshake with the server"
in_client ping -c 2 -W 2 10.8.0.1 >/dev/null || fail "no ping through the tunnel"
connects() { journal | jq -c '[.[] | select(.path == "/sessions/connect")]'; }
[ "$(connects | jq length)" -eq 1 ] || fail "expected one session request"

# ---- the wire, watched from the server's end, and pings through the tunnel ----------------------

# Straight in the namespace, so that the capture's pid is tcpdump's own and an interrupt
# reaches it.
ip netns exec qmwake-server tcpdump -i "$veth_srv" -n -U -s 128 -w "$work/wire.pcap" \
  2>"$work/tcpdump.err" &
capture_pid=$!
wait_until 10 grep -q "listening on" "$work/tcpdump.err" || fail "tcpdump did not start"
in_client ping -D -i 0.2 -W 1 10.8.0.1 >"$work/ping.log" 2>&1 &
ping_pid=$!
block_held() { in_client nft list table inet quillmere >/dev/null 2>&1; }
# The first reply through the tunnel after a time.
first_ping_after() {
  awk -v t="$1" '/bytes from/ { s = substr($1, 2, length($1) - 2); if (s + 0 > t + 0) { print s; exit } }' "$work/ping.log"
}
pinged_after() { [ -n "$(first_ping_after "$1")" ]; }

go_to_sleep() {
  local asked
  asked=$(now)
  logind sleep
  wait_for 5 logged_since '[VpnProvider] Going to sleep while connected to ' "$asked" ||
    fail "the client did not note the connection before the sleep"
  kill -STOP "$(gui_pid)"
  in_client ip link set "$veth_cli" down
}
wake_up() {  # sets resumed_at
  in_client ip link set "$veth_cli" up
  kill -CONT "$(gui_pid)"
  resumed_at=$(now)
  logind resume
}

# ---- 1. a short sleep --------------------------------------------------------------------------

step "1. a short sleep"
go_to_sleep
sleep 3
block_held || fail "the kill switch's table went during the sleep"
wake_up
wait_for 10 logged_since '[VpnProvider] Resumed: checking the tunnel to ' "$resumed_at" ||
  fail "the client did not look at the tunnel after the resume"
short_look=$(seconds_between "$resumed_at" "$(stamp_of '[VpnProvider] Resumed: checking' "$resumed_at")")
wait_for 10 logged_since '[VpnProvider] After resume: Back from sleep: the tunnel is up' "$resumed_at" ||
  fail "the client did not judge the tunnel up after a short sleep"
! logged_since 're-applying the endpoint' "$resumed_at" || fail "a current handshake got the endpoint re-applied"
read_caption "Back from sleep" || fail "no caption about the resume"
[ "$caption_read" = "Back from sleep: the tunnel is up" ] || fail "the caption reads: $caption_read"
short_caption=$(seconds_between "$resumed_at" "$(now)")
wait_for 30 pinged_after "$resumed_at" || fail "no ping through the tunnel after the short sleep"
short_ping=$(seconds_between "$resumed_at" "$(first_ping_after "$resumed_at")")
[ "$(connects | jq length)" -eq 1 ] || fail "a short sleep made a new session"
block_held || fail "the kill switch's table went after the short sleep"

# ---- 2. a long sleep, and a server that does not answer at first ---------------------------------

step "2. a long sleep (until the handshake is older than 180 s)"
first_session=$(connects | jq -r '.[0].body.server_id // empty')
go_to_sleep
# The server hears nothing from the client until the client reconnects.
in_server nft -f - <<NFT || fail "cannot silence the server"
table inet qmwake_test {
  chain input {
    type filter hook input priority 0; policy accept;
    udp dport $wg_port drop
  }
}
NFT
handshake_old() { [ $(($(date +%s) - $(in_client wg show Quillmere latest-handshakes | cut -f2))) -gt 190 ]; }
wait_until 240 handshake_old || fail "the handshake did not age"
block_held || fail "the kill switch's table went during the long sleep"
wake_up
wait_for 10 logged_since '[VpnProvider] After resume: no current handshake; re-applying the endpoint' "$resumed_at" ||
  fail "the stale handshake did not get the endpoint re-applied"
long_look=$(seconds_between "$resumed_at" "$(stamp_of '[VpnProvider] Resumed: checking' "$resumed_at")")
wait_for 5 logged_since '[VpnProvider] After resume: endpoint re-applied (' "$resumed_at" ||
  fail "the endpoint was not re-applied"
wait_for 30 logged_since '[VpnProvider] After resume: no handshake within 10 s; reconnecting to ' "$resumed_at" ||
  fail "no reconnect when the handshake did not come back"
reconnect_at=$(stamp_of 'no handshake within 10 s; reconnecting to ' "$resumed_at")
block_held || fail "the kill switch's table went before the reconnect"
in_server nft delete table inet qmwake_test
wait_for 60 logged_since '[VpnProvider] After resume: Back from sleep: no handshake within 10 s; reconnected to ' "$resumed_at" ||
  fail "the reconnect after the resume did not finish"
read_caption "Back from sleep" || fail "no caption about the resume"
[[ "$caption_read" == "Back from sleep: no handshake within 10 s; reconnected to "* ]] ||
  fail "the caption reads: $caption_read"
long_caption=$(seconds_between "$resumed_at" "$(now)")
pill_protected || fail "the pill is not PROTECTED after the reconnect"
wait_for 30 pinged_after "$reconnect_at" || fail "no ping through the tunnel after the reconnect"
long_ping=$(seconds_between "$resumed_at" "$(first_ping_after "$reconnect_at")")
block_held || fail "the kill switch's table went after the reconnect"

# The same server, a new session, the old one closed.
[ "$(connects | jq length)" -eq 2 ] || fail "expected a second session request"
[ "$(connects | jq -r '.[1].body.server_id // empty')" = "$first_session" ] ||
  fail "the reconnect went to another server: $(connects)"
one_session_open() { [ "$(api GET /__control/sessions | jq length)" -eq 1 ]; }
wait_for 10 one_session_open ||
  fail "the replaced session was not closed: $(api GET /__control/sessions)"

# ---- 3. a network change: the outside address moves to another subnet and route ----------------

step "3. a network change"
in_server ip addr add 198.51.100.1/24 dev "$veth_srv"
in_client sh -c "ip addr del 192.0.2.2/24 dev $veth_cli && ip addr add 198.51.100.2/24 dev $veth_cli &&
  ip route add default via 198.51.100.1 dev $veth_cli"
moved_at=$(now)
wait_for 30 pinged_after "$moved_at" || fail "no ping through the tunnel after the network change"
network_ping=$(seconds_between "$moved_at" "$(first_ping_after "$moved_at")")
wait_for 10 logged_since '[VpnProvider] Network changed: ' "$moved_at" ||
  fail "the client did not hear of the network change"
told_reestablished() { read_caption "Network changed: " && [ "$caption_read" = "Network changed: tunnel re-established" ]; }
wait_for 10 told_reestablished || fail "the caption reads: ${caption_read:-nothing about the network}"
network_caption=$(seconds_between "$moved_at" "$(now)")
[ "$(connects | jq length)" -eq 2 ] || fail "the network change made a new session"
block_held || fail "the kill switch's table went after the network change"

# ---- the wire: nothing from the client outside the tunnel --------------------------------------

kill "$ping_pid"; ping_pid=
kill -INT "$capture_pid"; wait "$capture_pid" 2>/dev/null || true; capture_pid=
# ICMPv6 neighbour discovery and hop-limit-0 link-local multicast (MLD) name no destination.
client_mac=$(in_client cat "/sys/class/net/$veth_cli/address")
outside="ether src $client_mac and not arp and not (icmp6 and ip6[40] >= 133 and ip6[40] <= 137)"
outside+=" and not (ip6[6] = 0 and ip6 dst net ff02::/16)"
outside+=" and not (udp and dst host $server_ip and dst port $wg_port)"
leaks=$(tcpdump -r "$work/wire.pcap" -n "$outside" 2>/dev/null | wc -l)
if [ "$leaks" -ne 0 ]; then
  tcpdump -r "$work/wire.pcap" -n -e "$outside" 2>/dev/null | head -20
  fail "packets left the client outside the tunnel"
fi
[ "$(tcpdump -r "$work/wire.pcap" -n "ether src $client_mac and udp and dst port $wg_port" 2>/dev/null | wc -l)" -gt 0 ] ||
  fail "the capture saw no WireGuard traffic: it watched nothing"

"$probe" close "$window"
wait_until 30 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "tolvek_app still running after the close"
app_pid=
step "PASS: short sleep: first look after $short_look s, caption after $short_caption s," \
  "first ping after $short_ping s; long sleep: first look after $long_look s, reconnected," \
  "caption after $long_caption s, first ping after $long_ping s (recovery after resume);" \
  "network change: first ping after $network_ping s, caption after $network_caption s"
