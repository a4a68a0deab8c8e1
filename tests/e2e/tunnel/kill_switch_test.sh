#!/usr/bin/env bash
# The kill switch on a real tunnel: two network namespaces joined by a veth pair, a
# wireguard-go server peer in one, quillmere-tunnel in the other. The probe is a ping from the
# client to the server's veth address, which is outside the tunnel once the tunnel is gone.
#   on  + the interface deleted from outside -> the probe is blocked until tearDownTunnel;
#   off + the same drop                      -> the probe passes;
#   setKillSwitch false lifts the block at once;
#   a network change (new default route, the endpoint's name now elsewhere) re-applies the
#   endpoint at the next counters read, without a reconnect, and the block follows it (IPv4,
#   and IPv6 with a name that has only an IPv6 address);
#   a run killed while its tunnel is up leaves the block, and the next start's orphan removal
#   removes the tunnel but keeps the block (recorded under /run) until the user disconnects;
#   traffic routed through the client for a third namespace (a container's) is blocked too;
#   from the endpoint's address and port only answers get in, not packets to any local port;
#   the real helper whose input closes without a teardown keeps the block, and the next helper
#   keeps it too until the user disconnects;
#   no other nftables table (wg-quick's own, or one of the machine's) is ever touched.
set -euo pipefail
cli=$(readlink -f "$1")
helper_bin=$(readlink -f "$2")
# shellcheck source=tests/e2e/tunnel/tunnel_cli_session.bash
source "$(dirname "$0")/tunnel_cli_session.bash"

[ "$(id -u)" -eq 0 ] || { echo "needs root"; exit 1; }
for tool in ip wg wg-quick wireguard-go ping resolvconf nft; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

id=$$
ns_srv=qk-srv-$id
ns_cli=qk-cli-$id
ns_lan=qk-lan-$id
veth_srv=qksv$id
veth_cli=qkcv$id
veth_lan=qklv$id
veth_gw=qklg$id
wanted=/run/quillmere/kill-switch
work=$(mktemp -d)
config=/var/lib/Quillmere/Quillmere.conf
cli_pid=

cleanup() {
  set +e
  { exec 3>&-; } 2>/dev/null
  [ -n "$cli_pid" ] && kill -9 "$cli_pid" 2>/dev/null
  for ns in "$ns_srv" "$ns_cli" "$ns_lan"; do
    if ip netns list | grep -qw "$ns"; then
      ip netns pids "$ns" | xargs -r kill 2>/dev/null
      ip netns del "$ns"
    fi
  done
  ip link del "$veth_srv" 2>/dev/null
  rm -rf "/etc/netns/$ns_cli" "$work"
  rm -f "$config" "$wanted"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  for f in answers cli.err server.log; do
    [ -f "$work/$f" ] && { echo "--- $f"; grep -v PrivateKey "$work/$f" || true; }
  done
  echo "--- client nftables"
  ip netns exec "$ns_cli" nft list ruleset 2>&1 || true
  exit 1
}

in_client() { ip netns exec "$ns_cli" "$@"; }
probe() { in_client ping -c 1 -W 1 192.0.2.1 >/dev/null 2>&1; }
# The same destination from a namespace the client routes for, as it does for a container.
routed_probe() { ip netns exec "$ns_lan" ping -c 1 -W 1 192.0.2.1 >/dev/null 2>&1; }
# One UDP packet from the endpoint's address and port (the server's NAT rewrites its source)
# to a local port the tunnel does not use; the count is of those that came through our table.
stray_count() { in_client nft list table inet probe | grep -o 'packets [0-9]*' | cut -d' ' -f2; }
# A port of its own per packet: the NAT cannot map a second flow onto the same address pair.
send_stray() { ip netns exec "$ns_srv" bash -c "echo stray >/dev/udp/192.0.2.2/$1"; sleep 0.5; }
blocking() { in_client nft list table inet quillmere >/dev/null 2>&1; }
# Read whole, then searched: with pipefail, a grep -q that stops early makes the lister's next
# write fail (SIGPIPE) and the pipeline with it.
table_allows() {
  local table
  table=$(in_client nft list table inet quillmere) && grep -qF "ip daddr $1 udp dport 51820 accept" <<<"$table"
}
# Every table but ours and wg-quick's (which come and go with the tunnel), with its rules.
others() { in_client nft list ruleset | awk '/^table/{keep = $0 !~ / quillmere \{|wg-quick-/} keep'; }

ip netns add "$ns_srv"
ip netns add "$ns_cli"
ip link add "$veth_srv" type veth peer name "$veth_cli"
ip link set "$veth_srv" netns "$ns_srv"
ip link set "$veth_cli" netns "$ns_cli"
ip -n "$ns_srv" addr add 192.0.2.1/24 dev "$veth_srv"
ip -n "$ns_cli" addr add 192.0.2.2/24 dev "$veth_cli"
for ns in "$ns_srv" "$ns_cli"; do ip -n "$ns" link set lo up; done
ip -n "$ns_srv" link set "$veth_srv" up
ip -n "$ns_cli" link set "$veth_cli" up
# The routed namespace behind the client.
ip netns add "$ns_lan"
ip link add "$veth_lan" type veth peer name "$veth_gw"
ip link set "$veth_lan" netns "$ns_lan"
ip link set "$veth_gw" netns "$ns_cli"
ip -n "$ns_lan" addr add 10.99.0.2/30 dev "$veth_lan"
ip -n "$ns_cli" addr add 10.99.0.1/30 dev "$veth_gw"
ip -n "$ns_lan" link set lo up
ip -n "$ns_lan" link set "$veth_lan" up
ip -n "$ns_cli" link set "$veth_gw" up
ip -n "$ns_lan" route add default via 10.99.0.1
ip -n "$ns_srv" route add 10.99.0.0/30 via 192.0.2.2
in_client sysctl -qw net.ipv4.ip_forward=1

server_key=$(wg genkey)
server_pub=$(printf %s "$server_key" | wg pubkey)
client_key=$(wg genkey)
client_pub=$(printf %s "$client_key" | wg pubkey)
printf %s "$server_key" >"$work/server.key"
chmod 600 "$work/server.key"

WG_PROCESS_FOREGROUND=1 ip netns exec "$ns_srv" wireguard-go wgsrv >"$work/server.log" 2>&1 &
for _ in $(seq 50); do ip -n "$ns_srv" link show wgsrv >/dev/null 2>&1 && break; sleep 0.1; done
ip -n "$ns_srv" link show wgsrv >/dev/null 2>&1 || fail "wireguard-go did not start"
ip netns exec "$ns_srv" wg set wgsrv private-key "$work/server.key" listen-port 51820 \
  peer "$client_pub" allowed-ips 198.51.100.2/32
ip -n "$ns_srv" addr add 198.51.100.1/24 dev wgsrv
ip -n "$ns_srv" link set wgsrv up

mkdir -p "/etc/netns/$ns_cli" "$work/resolvconf"
printf '# Generated by resolvconf\n' >"/etc/netns/$ns_cli/resolv.conf"
printf 'resolv_conf=/etc/resolv.conf\nstate_dir=%s\n' "$work/resolvconf" \
  >"/etc/netns/$ns_cli/resolvconf.conf"
# The server by name; ip netns exec binds this file over /etc/hosts for the client's programs.
hosts=/etc/netns/$ns_cli/hosts
printf '127.0.0.1 localhost\n192.0.2.1 vpn.quillmere.test\n' >"$hosts"

# A table of the machine's own, which must come through everything unchanged.
in_client nft -f - <<'NFT'
table inet machine {
	chain output {
		type filter hook output priority 10; policy accept;
		udp dport 9 counter accept
	}
}
NFT
others >"$work/others.before"
# After that snapshot: its counter changes. After our table's hook, so it sees what we let in.
in_client nft -f - <<'NFT'
table inet probe {
	chain input {
		type filter hook input priority filter + 10; policy accept;
		udp dport 9990-9999 counter
	}
}
NFT

probe || fail "the server's veth address is not reachable before any tunnel"
routed_probe || fail "the routed namespace does not reach the server before any tunnel"
ip netns exec "$ns_srv" nft -f - <<'NFT'
table ip stray {
	chain postrouting {
		type nat hook postrouting priority srcnat; policy accept;
		udp dport 9990-9999 snat to 192.0.2.1:51820
	}
}
NFT

# The whole tunnel, all routes through it, with the kill switch on or off.
establish() {
  call "{\"method\":\"establishTunnel\",\"arguments\":{\"privateKey\":\"$client_key\",\"publicKey\":\"$client_pub\",\"serverPublicKey\":\"$server_pub\",\"endpoint\":\"${2:-192.0.2.1}:51820\",\"allowedIps\":\"0.0.0.0/0\",\"dns\":\"198.51.100.53\",\"address\":\"198.51.100.2/32\",\"killSwitch\":$1}}"
  [ "$reply" = '{"ok":null}' ] || fail "establishTunnel (killSwitch $1) answered $reply"
  in_client ping -c 2 -W 2 198.51.100.1 >/dev/null || fail "ping through the tunnel (killSwitch $1)"
}

# Deleted from outside; the next counters read notices.
drop_tunnel() {
  ip -n "$ns_cli" link del Quillmere || fail "could not delete the interface"
  call '{"method":"getTunnelStats"}'
}

teardown() {
  call '{"method":"tearDownTunnel"}'
  [ "$reply" = '{"ok":null}' ] || fail "tearDownTunnel answered $reply"
}

rm -f "$config"
tunnel_cli_start "$work" ip netns exec "$ns_cli" "$cli"

# 1. On: the block is up while connected, stays when the tunnel vanishes, goes on disconnect.
establish true
blocking || fail "no kill switch table while connected"
table_allows 192.0.2.1 || fail "the table does not allow the endpoint"
# Once up, only WireGuard's own packets (its mark) may go to the endpoint.
mark=$(in_client wg show Quillmere fwmark)
table=$(in_client nft list table inet quillmere)
grep -qE "meta mark 0x0*${mark#0x} ip daddr 192.0.2.1 udp dport 51820 accept" <<<"$table" ||
  fail "the endpoint rule does not ask for WireGuard's mark ($mark)"
drop_tunnel
blocking || fail "the table went with the tunnel"
if probe; then fail "traffic outside the tunnel passed with the kill switch on"; fi
if routed_probe; then fail "traffic routed for another namespace passed with the kill switch on"; fi
teardown
routed_probe || fail "the routed namespace is still blocked after the user disconnected"
blocking && fail "the table outlived a user disconnect"
probe || fail "the probe is still blocked after the user disconnected"

# 2. Off: the same drop leaves the network open.
establish false
blocking && fail "a table with the kill switch off"
drop_tunnel
probe || fail "the probe is blocked with the kill switch off"
teardown

# 2b. From the endpoint's address and port, only answers get in: the stray packet arrives with
#     the switch off (the control) and not with it on.
establish false
before=$(stray_count)
send_stray 9990
[ "$(stray_count)" -gt "$before" ] || fail "the stray packet did not arrive with the switch off"
teardown
establish true
before=$(stray_count)
send_stray 9991
[ "$(stray_count)" -eq "$before" ] || fail "a packet from the endpoint to another local port got in"
teardown

# 3. Switched off while the vanished tunnel is still wanted: lifted at once.
establish true
drop_tunnel
call '{"method":"setKillSwitch","arguments":false}'
[ "$reply" = '{"ok":null}' ] || fail "setKillSwitch answered $reply"
blocking && fail "the table stayed after the switch was turned off"
probe || fail "the probe is blocked after the switch was turned off"
teardown

# 4. The network changes under the tunnel: a new default route, and the server's name now
#    resolves to its other address (which it answers from). The next counters read re-applies
#    the endpoint without a reconnect; the block follows it and the tunnel carries traffic.
ip -n "$ns_cli" route add default via 192.0.2.1
establish true vpn.quillmere.test
call '{"method":"getTunnelStats"}'
grep -q 'Endpoint re-applied' "$work/cli.err" && fail "re-applied without a network change"
ip -n "$ns_srv" addr add 192.0.2.7/24 dev "$veth_srv"
ip netns exec "$ns_srv" nft -f - <<'NFT'
table ip moved {
	chain postrouting {
		type nat hook postrouting priority srcnat; policy accept;
		udp sport 51820 ip saddr 192.0.2.1 snat to 192.0.2.7
	}
}
NFT
# In place: the bind mount holds the file, not its name.
printf '127.0.0.1 localhost\n192.0.2.7 vpn.quillmere.test\n' >"$hosts"
ip -n "$ns_cli" route replace default via 192.0.2.7
call '{"method":"getTunnelStats"}'
[[ "$reply" == '{"ok":{'* ]] || fail "getTunnelStats after the network change answered $reply"
grep -q 'Endpoint re-applied without reconnecting: 192.0.2.7:51820' "$work/cli.err" ||
  fail "the endpoint was not re-applied after the network change"
endpoints=$(in_client wg show Quillmere endpoints)
grep -qF '192.0.2.7:51820' <<<"$endpoints" || fail "wg does not use the new address"
table_allows 192.0.2.7 || fail "the block did not follow the endpoint"
in_client ping -c 2 -W 2 198.51.100.1 >/dev/null || fail "no traffic through the tunnel after the change"
teardown
ip -n "$ns_cli" route del default
ip netns exec "$ns_srv" nft delete table ip moved

# 4b. The same over IPv6: a name with only an IPv6 address resolves, the block allows it, and
#     after the network change the endpoint is re-applied as [address]:port and followed.
ip -n "$ns_srv" addr add 2001:db8:1::1/64 dev "$veth_srv" nodad
ip -n "$ns_cli" addr add 2001:db8:1::2/64 dev "$veth_cli" nodad
ip -n "$ns_cli" -6 route add default via 2001:db8:1::1
printf '127.0.0.1 localhost\n2001:db8:1::1 vpn6.quillmere.test\n' >"$hosts"
establish true vpn6.quillmere.test
table_allows6() {
  local table
  table=$(in_client nft list table inet quillmere) && grep -qF "ip6 daddr $1 udp dport 51820 accept" <<<"$table"
}
table_allows6 2001:db8:1::1 || fail "the block does not allow the IPv6 endpoint"
call '{"method":"getTunnelStats"}'
ip -n "$ns_srv" addr add 2001:db8:1::7/64 dev "$veth_srv" nodad
ip netns exec "$ns_srv" nft -f - <<'NFT'
table ip6 moved6 {
	chain postrouting {
		type nat hook postrouting priority srcnat; policy accept;
		udp sport 51820 ip6 saddr 2001:db8:1::1 snat to 2001:db8:1::7
	}
}
NFT
printf '127.0.0.1 localhost\n2001:db8:1::7 vpn6.quillmere.test\n' >"$hosts"
ip -n "$ns_cli" -6 route replace default via 2001:db8:1::7
call '{"method":"getTunnelStats"}'
[[ "$reply" == '{"ok":{'* ]] || fail "getTunnelStats after the IPv6 network change answered $reply"
grep -qF 'Endpoint re-applied without reconnecting: [2001:db8:1::7]:51820' "$work/cli.err" ||
  fail "the IPv6 endpoint was not re-applied after the network change"
endpoints=$(in_client wg show Quillmere endpoints)
grep -qF '[2001:db8:1::7]:51820' <<<"$endpoints" || fail "wg does not use the new IPv6 address"
table_allows6 2001:db8:1::7 || fail "the block did not follow the IPv6 endpoint"
in_client ping -c 2 -W 2 198.51.100.1 >/dev/null || fail "no traffic through the tunnel after the IPv6 change"
teardown
ip -n "$ns_cli" -6 route del default
ip netns exec "$ns_srv" nft delete table ip6 moved6
printf '127.0.0.1 localhost\n192.0.2.1 vpn.quillmere.test\n' >"$hosts"

# 5. A run killed while connected leaves the block (and here its tunnel); the next start's
#    orphan removal removes the tunnel and keeps the block, which it adopts: switching on is a
#    no-op, the user's disconnect lifts it.
establish true
kill -9 "$cli_pid"
wait "$cli_pid" 2>/dev/null || true
cli_pid=
exec 3>&-
blocking || fail "the table went with the killed run"
[ -f "$wanted" ] || fail "the wanted block was not recorded in $wanted"
rm -f "$work/answers" "$work/in"
tunnel_cli_start "$work" ip netns exec "$ns_cli" "$cli" --remove-orphaned
call '{"method":"getTunnelStats"}'
if ip -n "$ns_cli" link show Quillmere >/dev/null 2>&1; then fail "the next start left the tunnel"; fi
blocking || fail "the next start lifted the block of a run that was killed while connected"
if probe; then fail "traffic outside the tunnel passed after the next start"; fi
call '{"method":"setKillSwitch","arguments":true}'
[ "$reply" = '{"ok":null}' ] || fail "setKillSwitch true after the restart answered $reply"
blocking || fail "switching on after the restart lifted the block"
teardown
blocking && fail "the disconnect after the restart left the table"
[ -f "$wanted" ] && fail "the disconnect left the record of the block"
probe || fail "the probe is blocked after the disconnect"
tunnel_cli_finish || fail "quillmere-tunnel exit status $?"

# 6. The real helper, as the GUI starts it (directly, as root here): its input closes without a
#    teardown (the GUI was killed). The tunnel goes, the block stays; the next helper's
#    orphan removal keeps it, and only the user's disconnect lifts it.
helper_start() {
  rm -f "$work/answers" "$work/in"
  tunnel_cli_start "$work" ip netns exec "$ns_cli" "$helper_bin"
  # Its first line says it is ready; answers follow it.
  _cli_answers=1
  wait_until 30 _tunnel_cli_answered || fail "the helper did not come up"
  [ "$(head -n 1 "$work/answers")" = '{"ready":true}' ] || fail "helper: $(head -n 1 "$work/answers")"
}
helper_start
establish true
exec 3>&-
wait "$cli_pid" || fail "the helper exited with $?"
cli_pid=
grep -q 'Helper: ending, tearing down active tunnel' "$work/cli.err" || fail "no teardown at end of input"
if ip -n "$ns_cli" link show Quillmere >/dev/null 2>&1; then fail "the helper left its tunnel"; fi
blocking || fail "the helper's end of input lifted the block"
if probe; then fail "traffic outside the tunnel passed after the helper ended"; fi
helper_start
call '{"method":"removeOrphanedTunnel"}'
[ "$reply" = '{"ok":null}' ] || fail "removeOrphanedTunnel answered $reply"
blocking || fail "the next helper's orphan removal lifted the block"
teardown
blocking && fail "the disconnect through the next helper left the table"
probe || fail "the probe is blocked after the disconnect through the next helper"
tunnel_cli_finish || fail "the helper exited with $?"

in_client nft delete table inet probe
others >"$work/others.after"
diff -u "$work/others.before" "$work/others.after" || fail "another nftables table changed"
grep -qF "$client_key" "$work/cli.err" "$work/answers" && fail "private key logged"
[ -n "${QUILLMERE_SHOW_LOG:-}" ] && cat "$work/cli.err"
echo "PASS: blocked after a drop with the switch on (routed traffic too), open with it off, only answers from the endpoint, lifted by disconnect and by the switch, kept across a restart of the CLI and of the real helper"
