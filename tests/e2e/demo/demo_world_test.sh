#!/usr/bin/env bash
# The demo world end to end without the window: the reference backend attached to the world's
# WireGuard server hands out a session; quillmere-tunnel brings it up in the client namespace
# with exactly those keys; a ping crosses the tunnel, the counters move, the server lists the
# client as its one peer, and closing the session removes it. Around it: a second "up" over a
# left-over world starts clean, "down" leaves nothing, and the machine's own addresses, routes,
# rules, firewall and DNS are the same before, during and after.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
backend_bin=$(readlink -f "$1")
tunnel_bin=$(readlink -f "$2")
world=(bash "$root/scripts/demo-world.sh" --name qmworld)
source "$root/tests/e2e/tunnel/tunnel_cli_session.bash"
source "$root/tests/e2e/demo/demo_world_session.bash"
demo_world_require curl jq

work=$(mktemp -d)
backend_pid=
cli_pid=

# What the world adds while it runs and must take away again.
world_traces() {
  ip netns list | grep '^qmworld-'
  ls -d /run/quillmere-demo /etc/netns/qmworld-* /run/wireguard/qmworld-wg.sock 2>/dev/null
  pgrep -af 'wireguard-go qmworld|ping -c 1 -W 1 -q 10.8.0.1' || true
}

cleanup() {
  set +e
  { exec 3>&-; } 2>/dev/null
  "${world[@]}" down
  rm -rf "$work"
}
trap cleanup EXIT

[ -z "$(world_traces)" ] || fail "a world is already up: $(world_traces)"
network_state >"$work/network.before"

# A left-over world (as after a kill -9 of the demo) is replaced, not doubled.
"${world[@]}" up 2>"$work/world.log"
"${world[@]}" up 2>>"$work/world.log" || fail "second up over a left-over world"
[ "$(ip netns list | grep -c '^qmworld-')" -eq 2 ] || fail "namespaces after two ups: $(ip netns list)"
state=$("${world[@]}" state-dir)

demo_world_start_backend "$backend_bin"
server_pub=$("${world[@]}" server wg show qmworld-wg public-key)
grep -qF "public key $server_pub" "$work/backend.out" || fail "backend did not attach to the server"

token=
token=$(api POST /auth/login '{"email":"demo@quillmere.test","password":"quillmere-demo"}' | jq -r .access_token)
{ [ -n "$token" ] && [ "$token" != null ]; } || fail "sign-in"
api POST /sessions/connect '{"server_id":"se-sto-1"}' >"$work/session.json"
chmod 600 "$work/session.json"
cfg() { jq -r ".config.$1" "$work/session.json"; }
[ "$(cfg server_public_key)" = "$server_pub" ] || fail "session names another server key"
[ "$(cfg endpoint)" = 192.0.2.1:51820 ] || fail "endpoint $(cfg endpoint)"
client_key=$(cfg private_key)
client_pub=$(cfg public_key)
address=$(cfg address)
[ "$("${world[@]}" server wg show qmworld-wg allowed-ips)" = "$client_pub	$address" ] \
  || fail "server peers after connect: $("${world[@]}" server wg show qmworld-wg allowed-ips)"


# The tunnel, with the keys the backend handed out (allowed IPs 0.0.0.0/0).
tunnel_cli_start "$work" "${world[@]}" client "$tunnel_bin"
call "$(jq -c --arg dns "$(cfg dns)" '{method: "establishTunnel", arguments: {
  privateKey: .config.private_key, publicKey: .config.public_key,
  serverPublicKey: .config.server_public_key, endpoint: .config.endpoint,
  allowedIps: .config.allowed_ips, dns: $dns, address: .config.address}}' "$work/session.json")"
[ "$reply" = '{"ok":null}' ] || fail "establishTunnel answered $reply"
config=$("${world[@]}" config-file)
[ -f "$config" ] || fail "no configuration file in the private folder"
! grep -qsF "$client_key" /var/lib/Quillmere/Quillmere.conf || fail "configuration file in the machine's own folder"
grep -q 'nameserver 10.8.0.1' "/etc/netns/qmworld-client/resolv.conf" || fail "DNS not set in the namespace"
"${world[@]}" client ping -c 3 -W 2 10.8.0.1 >"$work/ping.log" || fail "ping through the tunnel"
handshake=$("${world[@]}" client wg show Quillmere latest-handshakes | cut -f2)
[ "${handshake:-0}" -gt 0 ] || fail "no handshake"
call '{"method":"getTunnelStats"}'
up=$(jq .ok.bytesUp <<<"$reply")
down=$(jq .ok.bytesDown <<<"$reply")
{ [ "$up" -gt 0 ] && [ "$down" -gt 0 ]; } || fail "counters $reply"
network_state | diff "$work/network.before" - || fail "the machine's network changed while connected"

call '{"method":"tearDownTunnel"}'
[ "$reply" = '{"ok":null}' ] || fail "tearDownTunnel answered $reply"
! "${world[@]}" client ip link show Quillmere >/dev/null 2>&1 || fail "interface left after teardown"
[ ! -f "$config" ] || fail "configuration file left after teardown"
tunnel_cli_finish || fail "quillmere-tunnel exit status $?"

session_id=$(jq -r .session_id "$work/session.json")
api POST /sessions/disconnect "{\"session_id\":\"$session_id\"}" >/dev/null
[ -z "$("${world[@]}" server wg show qmworld-wg peers)" ] || fail "peer left after disconnect"
grep -qx "VPN server peer: removed $address" "$work/backend.err" || fail "no removal line"

for f in "$work/backend.out" "$work/backend.err" "$work/cli.err" "$work/answers" "$work/world.log"; do
  ! grep -qF -e "$client_key" -e "$token" -e "$(cat "$state/server.key")" "$f" \
    || fail "a secret reached $(basename "$f")"
done

"${world[@]}" down
wait "$backend_pid" 2>/dev/null || true
[ -z "$(world_traces)" ] || fail "left behind: $(world_traces)"
network_state | diff "$work/network.before" - || fail "the machine's network is not as before"
echo "PASS: session keys from the backend, ping through the tunnel (up=$up down=$down)," \
  "peer admitted and removed, nothing left, the machine unchanged"
