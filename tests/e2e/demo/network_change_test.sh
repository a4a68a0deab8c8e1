#!/usr/bin/env bash
# A network change under a connected tunnel, in the demo world: the client's outside address
# moves to another subnet and reaches the server through a new default route (a new Wi-Fi, a
# cable, a new DHCP lease), while pings cross the tunnel ten times a second and the counters
# are asked for every 3 s as the app does. The tunnel comes back by itself: the same interface
# and keys (no new establishTunnel, so no new backend session), the server sees the client
# roam to its new address, the kill switch's table stays throughout, and the counters answer
# tells of the one change it followed (what the dashboard reads). Prints the time from the
# move to the first ping through the tunnel again ("recovery after network change: N s"),
# which the bench reports; nothing here asserts on it.
#   network_change_test.sh DEVBACKEND QUILLMERE_TUNNEL [--figure-only]
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
backend_bin=$(readlink -f "$1")
tunnel_bin=$(readlink -f "$2")
figure_only=${3:-}
world=(bash "$root/scripts/demo-world.sh" --name qmroam)
source "$root/tests/e2e/tunnel/tunnel_cli_session.bash"
source "$root/tests/e2e/demo/demo_world_session.bash"
demo_world_require curl jq

readonly new_client_ip=198.51.100.2 new_gateway=198.51.100.1
work=$(mktemp -d)
backend_pid=
cli_pid=
ping_pid=

cleanup() {
  set +e
  [ -n "$ping_pid" ] && kill "$ping_pid" 2>/dev/null
  { exec 3>&-; } 2>/dev/null
  "${world[@]}" down
  [ -n "$backend_pid" ] && wait "$backend_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

demo_world_connect "$backend_bin" "$tunnel_bin"
"${world[@]}" client ping -c 2 -W 2 10.8.0.1 >/dev/null || fail "no ping through the tunnel before the change"
interface_before=$("${world[@]}" client ip -o link show Quillmere | cut -d: -f1)

# Pings through the tunnel, each reply stamped with its time.
"${world[@]}" client ping -D -i 0.1 -W 1 10.8.0.1 >"$work/ping.log" 2>&1 &
ping_pid=$!
poll() {
  call '{"method":"getTunnelStats"}'
  [[ "$reply" == '{"ok":{'* ]] || fail "getTunnelStats answered $reply"
}
poll
[ "$(jq .ok.networkChanges <<<"$reply")" = 0 ] || fail "a network change before the move: $reply"
sleep 1

# The move: the old address goes, the new one comes with a default route through the server's
# new address on the same wire (the server keeps its endpoint address).
# The clock starts once the move is complete: a reply that arrives while it is under way may
# still be the old path's.
"${world[@]}" server ip addr add "$new_gateway/24" dev qmroam-s
"${world[@]}" client sh -c "ip addr del 192.0.2.2/24 dev qmroam-c &&
  ip addr add $new_client_ip/24 dev qmroam-c && ip route add default via $new_gateway dev qmroam-c"
moved_at=$(date +%s.%N)

recovered() {
  awk -v t="$moved_at" '/bytes from/ { s = substr($1, 2, length($1) - 2); if (s + 0 > t + 0) { found = 1; exit } }
    END { exit !found }' "$work/ping.log"
}
# The app's poll, every 3 s, until pings flow again (or clearly never will).
for _ in $(seq 10); do
  poll
  recovered && break
  sleep 3
done
recovered || fail "no ping through the tunnel within 30 s of the move"
# The app is told, so the dashboard can say what became of the tunnel.
[ "$(jq .ok.networkChanges <<<"$reply")" = 1 ] || fail "the counters do not tell of the change: $reply"
first_reply=$(awk -v t="$moved_at" '/bytes from/ { s = substr($1, 2, length($1) - 2); if (s + 0 > t + 0) { print s; exit } }' "$work/ping.log")
recovery=$(awk -v a="$first_reply" -v b="$moved_at" 'BEGIN { printf "%.2f", a - b }')
kill "$ping_pid"; ping_pid=

[ "$("${world[@]}" client ip -o link show Quillmere | cut -d: -f1)" = "$interface_before" ] ||
  fail "the tunnel interface was made anew"
endpoint=$("${world[@]}" server wg show qmroam-wg endpoints | awk -v k="$client_pub" '$1 == k { print $2 }')
[[ "$endpoint" == "$new_client_ip:"* ]] || fail "the server did not see the client roam: $endpoint"
"${world[@]}" client nft list table inet quillmere >/dev/null || fail "the kill switch's table went"

call '{"method":"tearDownTunnel"}'
[ "$reply" = '{"ok":null}' ] || fail "tearDownTunnel answered $reply"
tunnel_cli_finish || fail "quillmere-tunnel exit status $?"

if [ -n "$figure_only" ]; then
  echo "$recovery"
else
  echo "PASS: the tunnel came back by itself on the new address (same interface, server saw" \
    "the roam, kill switch kept); recovery after network change: $recovery s"
fi
