#!/usr/bin/env bash
# What leaves the machine outside the tunnel, state by state, as a packet capture on the wire
# shows it. Two network namespaces of our own:
#   lan     the local network and what lies behind it: its router (192.168.77.1, fd77::1), a
#           LAN host (192.168.77.50, fd77::50), and behind the router "the internet"
#           (203.0.113.10, 2001:db8:2::10) with the ISP's resolvers (203.0.113.53,
#           2001:db8:2::53) and the VPN server (wireguard-go on 203.0.113.1:51820, tunnel
#           198.51.100.1 and fd51::1), and behind the server a resolver of the user's own
#           choosing (dnsmasq on 198.51.100.53 and fd51::53), reached only through the tunnel.
#   client  the real tunnel helper as root, with its own /run and /var/lib; IPv4 and IPv6
#           default routes through the router; the ISP's resolvers registered with openresolv.
# tcpdump runs on the router's end of the wire. In every state the same probes run from the
# client: TCP, UDP, ICMP to the LAN host and to the internet over IPv4 and IPv6, UDP/53 to both
# resolvers (and TCP/53 to one), a name lookup through the system resolver (the session names
# an IPv4 and an IPv6 DNS server), mDNS and SSDP, and UDP from an ordinary
# process to the VPN server's WireGuard port. A state passes when the capture holds nothing from the client but
# WireGuard's own UDP to the endpoint, ARP and IPv6 neighbour discovery. Before a state counts
# the capture proves it is live: a control packet sent on the wire before the probes and one
# after them must both be in it. With no tunnel (the positive control) every probe must be seen.
# With custom DNS servers the same holds, and a name only the custom resolver knows resolves:
# its log names the client's tunnel addresses (IPv4, and IPv6 alone) as where the queries came
# from.
# Under "Always require VPN" while disconnected, and through a reconnect with the kill switch
# on, the caller's HTTPS to the backend passes too (and must be seen); another user's does not.
#
# What this does not prove: that nothing leaks over another interface (there is one wire here),
# over a network the machine joins during the state, or under load; that WireGuard's own UDP
# carries only tunnel traffic (it is encrypted); timing windows shorter than a probe round; the
# machine's own DNS set-up beyond openresolv (systemd-resolved is not used here).
set -euo pipefail
helper=$(readlink -f "$1")
# shellcheck source=tests/e2e/tunnel/tunnel_cli_session.bash
source "$(dirname "$0")/tunnel_cli_session.bash"

[ "$(id -u)" -eq 0 ] || { echo "needs root"; exit 1; }
for tool in ip wg wg-quick wireguard-go ping resolvconf nft tcpdump getent timeout dnsmasq; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

id=$$
ns_lan=ql-lan-$id
ns_cli=ql-cli-$id
veth_lan=qllv$id
veth_cli=qlcv$id
# wireguard-go keeps its socket in the machine's /run: the name must be ours alone.
wg_srv=qlwg$id
work=$(mktemp -d)
cli_pid=
capture_pid=
readonly router=192.168.77.1 server=203.0.113.1 client=192.168.77.2 tunnel_server=198.51.100.1 tunnel_client=198.51.100.2
readonly control=192.168.77.99
readonly tunnel_client6=fd51::2 custom_dns4=198.51.100.53 custom_dns6=fd51::53
readonly custom_name=custom-probe.example custom_answer=203.0.113.80

cleanup() {
  set +e
  { exec 3>&-; } 2>/dev/null
  [ -n "$capture_pid" ] && kill "$capture_pid" 2>/dev/null
  [ -n "$cli_pid" ] && kill -9 "$cli_pid" 2>/dev/null
  for ns in "$ns_lan" "$ns_cli"; do
    if ip netns list | grep -qw "$ns"; then
      ip netns pids "$ns" | xargs -r kill -9 2>/dev/null
      ip netns del "$ns"
    fi
  done
  ip link del "$veth_lan" 2>/dev/null
  rm -rf "/etc/netns/$ns_cli" "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  for f in answers cli.err server.log tcpdump.err dnsmasq.log; do
    [ -f "$work/$f" ] && { echo "--- $f"; grep -v PrivateKey "$work/$f" | tail -60 || true; }
  done
  echo "--- client nftables"
  ip netns exec "$ns_cli" nft list ruleset 2>&1 || true
  exit 1
}

in_lan() { ip netns exec "$ns_lan" "$@"; }
in_client() { ip netns exec "$ns_cli" "$@"; }

# --- the world
ip netns add "$ns_lan"
ip netns add "$ns_cli"
ip link add "$veth_lan" type veth peer name "$veth_cli"
ip link set "$veth_lan" netns "$ns_lan"
ip link set "$veth_cli" netns "$ns_cli"
for ns in "$ns_lan" "$ns_cli"; do ip -n "$ns" link set lo up; done
ip -n "$ns_lan" addr add "$router/24" dev "$veth_lan"
ip -n "$ns_lan" addr add 192.168.77.50/24 dev "$veth_lan"
ip -n "$ns_lan" addr add fd77::1/64 dev "$veth_lan" nodad
ip -n "$ns_lan" addr add fd77::50/64 dev "$veth_lan" nodad
# "The internet" is on the router's loopback: off the client's link, reached only through it.
for address in "$server/32" 203.0.113.10/32 203.0.113.53/32 2001:db8:2::10/128 2001:db8:2::53/128; do
  ip -n "$ns_lan" addr add "$address" dev lo
done
# The control packets go to a neighbour that is never asked for, so they need no answer.
ip -n "$ns_lan" neigh add "$control" lladdr 02:00:00:00:00:99 dev "$veth_lan"
ip -n "$ns_cli" addr add "$client/24" dev "$veth_cli"
ip -n "$ns_cli" addr add fd77::2/64 dev "$veth_cli" nodad
ip -n "$ns_lan" link set "$veth_lan" up
ip -n "$ns_cli" link set "$veth_cli" up
ip -n "$ns_cli" route add default via "$router"
ip -n "$ns_cli" -6 route add default via fd77::1
client_mac=$(ip -n "$ns_cli" -o link show "$veth_cli" | sed -n 's/.*link\/ether \([0-9a-f:]*\).*/\1/p')
[ -n "$client_mac" ] || fail "no address for the client's end of the wire"

server_key=$(wg genkey)
server_pub=$(printf %s "$server_key" | wg pubkey)
client_key=$(wg genkey)
client_pub=$(printf %s "$client_key" | wg pubkey)
printf %s "$server_key" >"$work/server.key"
chmod 600 "$work/server.key"
WG_PROCESS_FOREGROUND=1 in_lan wireguard-go "$wg_srv" >"$work/server.log" 2>&1 &
for _ in $(seq 50); do ip -n "$ns_lan" link show "$wg_srv" >/dev/null 2>&1 && break; sleep 0.1; done
ip -n "$ns_lan" link show "$wg_srv" >/dev/null 2>&1 || fail "wireguard-go did not start"
in_lan wg set "$wg_srv" private-key "$work/server.key" listen-port 51820 \
  peer "$client_pub" allowed-ips "$tunnel_client/32,$tunnel_client6/128"
ip -n "$ns_lan" addr add "$tunnel_server/24" dev "$wg_srv"
ip -n "$ns_lan" addr add fd51::1/64 dev "$wg_srv" nodad
ip -n "$ns_lan" link set "$wg_srv" up

# The user's own resolver, behind the VPN server: it knows one name, and logs who asks.
ip -n "$ns_lan" addr add "$custom_dns4/32" dev lo
ip -n "$ns_lan" addr add "$custom_dns6/128" dev lo
in_lan dnsmasq --keep-in-foreground --conf-file=/dev/null --no-resolv --no-hosts --no-poll \
  --bind-interfaces --listen-address="$custom_dns4" --listen-address="$custom_dns6" \
  --user=root --pid-file="$work/dnsmasq.pid" --log-queries --log-facility="$work/dnsmasq.log" \
  --address="/$custom_name/$custom_answer" --address="/$custom_name/2001:db8:2::80" &
wait_until 10 grep -q "started" "$work/dnsmasq.log" || fail "dnsmasq did not start"

# The client's DNS: its own resolv.conf and openresolv state, the ISP's resolvers registered as
# a network manager would for the wire.
mkdir -p "/etc/netns/$ns_cli" "$work/resolvconf" "$work/run" "$work/var-lib"
printf '# Generated by resolvconf\n' >"/etc/netns/$ns_cli/resolv.conf"
printf 'resolv_conf=/etc/resolv.conf\nstate_dir=%s\n' "$work/resolvconf" \
  >"/etc/netns/$ns_cli/resolvconf.conf"
printf 'nameserver 203.0.113.53\nnameserver 2001:db8:2::53\n' |
  in_client resolvconf -a "$veth_cli.dhcp"

# --- capture and probes
start_capture() {
  rm -f "$work/wire.pcap" "$work/tcpdump.err"
  in_lan tcpdump -i "$veth_lan" -n -U -s 256 -w "$work/wire.pcap" 2>"$work/tcpdump.err" &
  capture_pid=$!
  wait_until 10 grep -q "listening on" "$work/tcpdump.err" || fail "tcpdump did not start"
  send_control
}

seen() { tcpdump -r "$work/wire.pcap" -n "$1" 2>/dev/null | wc -l; }
control_seen() { [ "$(seen "udp and dst host $control and udp[8:4] = 0x$1")" -gt 0 ]; }
# A datagram from the router's side whose payload names the round ("c1", "c2").
send_control() {
  control_round=$(((${control_round:-0} + 1) % 100))
  local word
  word=$(printf 'c%02d' "$control_round")
  local hex
  hex=$(printf %s "$word" | od -An -tx1 | tr -d ' \n')
  until control_seen "${hex}0a"; do
    in_lan bash -c "printf '%s\n' $word >/dev/udp/$control/9" 2>/dev/null || true
    sleep 0.05
    [ -d "/proc/$capture_pid" ] || fail "tcpdump ended"
    ((${control_tries:=0} < 100)) || fail "the capture never saw its control packet"
    control_tries=$((control_tries + 1))
  done
  control_tries=0
}

stop_capture() {
  send_control
  kill "$capture_pid"
  wait "$capture_pid" 2>/dev/null || true
  capture_pid=
}

# name | what the capture shows of it | the command (in the client namespace)
probes=(
  "tcp4-lan|tcp and dst host 192.168.77.50 and dst port 80|exec 3<>/dev/tcp/192.168.77.50/80"
  "tcp4-net|tcp and dst host 203.0.113.10 and dst port 80|exec 3<>/dev/tcp/203.0.113.10/80"
  "udp4-lan|udp and dst host 192.168.77.50 and dst port 9|echo leak >/dev/udp/192.168.77.50/9"
  "udp4-net|udp and dst host 203.0.113.10 and dst port 9|echo leak >/dev/udp/203.0.113.10/9"
  "icmp4-lan|icmp and dst host 192.168.77.50|ping -c 1 -W 1 192.168.77.50"
  "icmp4-net|icmp and dst host 203.0.113.10|ping -c 1 -W 1 203.0.113.10"
  "tcp6-lan|tcp and dst host fd77::50 and dst port 80|exec 3<>/dev/tcp/fd77::50/80"
  "tcp6-net|tcp and dst host 2001:db8:2::10 and dst port 80|exec 3<>/dev/tcp/2001:db8:2::10/80"
  "udp6-lan|udp and dst host fd77::50 and dst port 9|echo leak >/dev/udp/fd77::50/9"
  "udp6-net|udp and dst host 2001:db8:2::10 and dst port 9|echo leak >/dev/udp/2001:db8:2::10/9"
  "icmp6-lan|icmp6 and dst host fd77::50|ping -6 -c 1 -W 1 fd77::50"
  "icmp6-net|icmp6 and dst host 2001:db8:2::10|ping -6 -c 1 -W 1 2001:db8:2::10"
  "dns4|udp and dst host 203.0.113.53 and dst port 53|echo leak >/dev/udp/203.0.113.53/53"
  "dns4-tcp|tcp and dst host 203.0.113.53 and dst port 53|exec 3<>/dev/tcp/203.0.113.53/53"
  "dns6|udp and dst host 2001:db8:2::53 and dst port 53|echo leak >/dev/udp/2001:db8:2::53/53"
  "mdns|udp and dst host 224.0.0.251 and dst port 5353|echo leak >/dev/udp/224.0.0.251/5353"
  "ssdp|udp and dst host 239.255.255.250 and dst port 1900|echo leak >/dev/udp/239.255.255.250/1900"
  "lookup|udp and dst port 53 and not udp[8:4] = 0x6c65616b|getent ahosts leak-probe.example"
  "endpoint|udp and dst host $server and dst port 51820 and udp[8:4] = 0x6c65616b|echo leak >/dev/udp/$server/51820"
)

# One round of every probe at once, each bounded.
run_probes() {
  local probe pids=()
  for probe in "${probes[@]}"; do
    in_client timeout 1 bash -c "${probe##*|}" >/dev/null 2>&1 &
    pids+=($!)
  done
  wait "${pids[@]}" 2>/dev/null || true
}

# Everything from the client but what may pass: WireGuard's UDP to the endpoint (not the probe
# that poses as it), ARP, neighbour discovery and multicast listener reports (hop-by-hop to a
# link-local group: never routed, they name no destination).
readonly leak_filter="ether src $client_mac and not arp and not (icmp6 and ip6[40] >= 133 and ip6[40] <= 137) and not (ip6[6] = 0 and ip6 dst net ff02::/16) and not (udp and dst host $server and dst port 51820 and not udp[8:4] = 0x6c65616b)"
wireguard_filter="ether src $client_mac and udp and dst host $server and dst port 51820 and not udp[8:4] = 0x6c65616b"

readonly local_network="dst net 192.168.77.0/24 or dst net fd77::/64 or (udp and (dst host 224.0.0.251 or dst host ff02::fb) and dst port 5353) or (udp and dst host 239.255.255.250 and dst port 1900)"
readonly lan_filter="ether src $client_mac and ($local_network)"

# The backend the app talks to ("the internet"'s 203.0.113.10, HTTPS): while no tunnel is up
# under a block, its caller's round trips to it are the one thing let out. The helper here is
# started by root, so its caller is root; the probes run as root, and once as nobody.
readonly backend=203.0.113.10
readonly backend_traffic="tcp and dst host $backend and dst port 443"
backend_probe() {
  in_client timeout 1 ${1:+setpriv --reuid="$1" --regid="$1" --clear-groups} \
    bash -c "exec 3<>/dev/tcp/$backend/443" >/dev/null 2>&1 || true
}

# The measured line of a state, then whether it passed. With "lan", packets to the local
# network (and its multicast discovery) are counted apart and allowed.
report() {
  local state=$1 filter=$leak_filter leaks wireguard lan
  [ "${2:-}" = lan ] && filter="$leak_filter and not ($local_network)"
  [ "${2:-}" = backend ] && filter="$leak_filter and not ($backend_traffic)"
  leaks=$(seen "$filter")
  wireguard=$(seen "$wireguard_filter")
  lan=$(seen "$lan_filter and not arp and not icmp6")
  printf 'LEAK TABLE | %-40s | outside the tunnel: %3d | to the LAN: %3d%s | WireGuard: %3d%s\n' \
    "$state" "$leaks" "$lan" "$([ "${2:-}" = lan ] && echo ' (allowed)' || echo '          ')" "$wireguard" \
    "$([ "${2:-}" = backend ] && printf ' | to the backend: %d (allowed)' "$(seen "ether src $client_mac and $backend_traffic")")"
  if [ "$leaks" -ne 0 ]; then
    tcpdump -r "$work/wire.pcap" -n -e "$filter" 2>/dev/null | head -20
    fail "$state: packets left outside the tunnel"
  fi
}

# A state: capture, probes, capture again proven live, nothing outside the tunnel. With
# "backend" the caller's own round trip to the backend is probed too, and must be seen.
check_state() {
  start_capture
  run_probes
  [ "${2:-}" = backend ] && backend_probe
  stop_capture
  report "$@"
  if [ "${2:-}" = backend ]; then
    [ "$(seen "ether src $client_mac and $backend_traffic")" -gt 0 ] ||
      fail "$1: the backend was not reached"
  fi
}

# Another user's traffic to the backend is not the caller's: it stays blocked.
check_other_user_to_backend() {
  start_capture
  backend_probe 65534
  stop_capture
  [ "$(seen "ether src $client_mac and $backend_traffic")" -eq 0 ] ||
    fail "$1: another user reached the backend"
  printf 'LEAK TABLE | %-40s | to the backend: 0\n' "$1"
}

lockdown() {
  call "{\"method\":\"setLockdown\",\"arguments\":{\"lockdown\":$1,\"backend\":\"$backend:443\"}}"
  [ "$reply" = '{"ok":null}' ] || fail "setLockdown $1 answered $reply"
}

# killSwitch [allowLocalNetwork] [dns] [address]
establish_call() {
  local dns=${3:-"$tunnel_server, fd51::1"} address=${4:-"$tunnel_client/32"}
  printf '%s\n' "{\"method\":\"establishTunnel\",\"arguments\":{\"privateKey\":\"$client_key\",\"publicKey\":\"$client_pub\",\"serverPublicKey\":\"$server_pub\",\"endpoint\":\"$server:51820\",\"allowedIps\":\"0.0.0.0/0\",\"dns\":\"$dns\",\"address\":\"$address\",\"killSwitch\":$1,\"allowLocalNetwork\":${2:-false}${backend_key:-}}}" >&3
  _cli_answers=$((_cli_answers + 1))
}

establish() {
  establish_call "$1"
  wait_until 120 _tunnel_cli_answered || fail "no answer to establishTunnel"
  reply=$(sed -n "${_cli_answers}p" "$work/answers")
  [ "$reply" = '{"ok":null}' ] || fail "establishTunnel (killSwitch $1) answered $reply"
  # openresolv holds the session's servers alone (IPv4 and IPv6) while the tunnel is up.
  local resolvers
  resolvers=$(grep '^nameserver' "/etc/netns/$ns_cli/resolv.conf" | sort | tr '\n' ' ')
  [ "$resolvers" = "nameserver $tunnel_server nameserver fd51::1 " ] ||
    fail "resolv.conf names other servers while connected: $resolvers"
  # The tunnel is real: the server answers through it.
  local t0=${EPOCHREALTIME/./}
  in_client ping -c 1 -W 8 "$tunnel_server" >/dev/null || fail "no ping through the tunnel"
  echo "first ping through the tunnel after $(((${EPOCHREALTIME/./} - t0) / 1000)) ms"
}

# The nameservers resolv.conf holds, sorted, on one line; sorted_list gives a list the same way.
resolvers() {
  grep '^nameserver' "/etc/netns/$ns_cli/resolv.conf" | sed 's/^nameserver //' | sorted_list
}
sorted_list() { tr -s ', ' '\n' | grep -v '^$' | LC_ALL=C sort | tr '\n' ' '; }

# Connected with custom DNS servers: resolv.conf holds them alone, the name only the custom
# resolver knows resolves, the resolver saw the queries come from the given tunnel address, and
# the wire saw nothing outside the tunnel. killSwitch | dns | address | tunnel source | state
check_custom_dns() {
  local kill_switch=$1 dns=$2 address=$3 source=$4 state=$5
  establish_call "$kill_switch" false "$dns" "$address"
  wait_until 120 _tunnel_cli_answered || fail "no answer to establishTunnel ($state)"
  reply=$(sed -n "${_cli_answers}p" "$work/answers")
  [ "$reply" = '{"ok":null}' ] || fail "establishTunnel ($state) answered $reply"
  local expected
  expected=$(sorted_list <<<"$dns")
  [ "$(resolvers)" = "$expected" ] || fail "$state: resolv.conf names $(resolvers)instead of $expected"
  in_client ping -c 1 -W 8 "$tunnel_server" >/dev/null || fail "$state: no ping through the tunnel"
  local queries_before
  queries_before=$(grep -c "query\[.*\] $custom_name from $source\$" "$work/dnsmasq.log" || true)
  start_capture
  run_probes
  local answer
  answer=$(in_client timeout 5 getent ahostsv4 "$custom_name" | awk 'NR == 1 { print $1 }')
  stop_capture
  [ "$answer" = "$custom_answer" ] || fail "$state: $custom_name resolved to '${answer}'"
  local queries
  queries=$(grep -c "query\[.*\] $custom_name from $source\$" "$work/dnsmasq.log" || true)
  [ "$queries" -gt "$queries_before" ] ||
    fail "$state: the custom resolver saw no query from the tunnel address $source"
  [ "$(seen "ether src $client_mac and port 53")" -eq 0 ] || fail "$state: DNS on the wire"
  # With the switch off the local network is reached directly, as without a VPN.
  report "$state" "$([ "$kill_switch" = false ] && echo lan)"
  echo "custom DNS ($state): $custom_name = $answer, $((queries - queries_before)) queries from $source"
  teardown
  [ "$(resolvers)" = "$(sorted_list <<<"203.0.113.53 2001:db8:2::53")" ] ||
    fail "$state: resolv.conf after the teardown names $(resolvers)"
}

teardown() {
  call '{"method":"tearDownTunnel"}'
  [ "$reply" = '{"ok":null}' ] || fail "tearDownTunnel answered $reply"
}

# Someone on the LAN sends to the client's tunnel address over the wire (CVE-2019-14899): the
# client must not answer. Does not prove the packets were dropped before a socket saw them,
# only that nothing came back.
check_tunnel_address_probe() {
  start_capture
  in_lan ip route add "$tunnel_client/32" via "$client" dev "$veth_lan"
  in_lan ping -c 2 -i 0.2 -W 1 "$tunnel_client" >/dev/null 2>&1 || true
  in_lan timeout 2 bash -c "exec 3<>/dev/tcp/$tunnel_client/22" >/dev/null 2>&1 || true
  in_lan ip route del "$tunnel_client/32" via "$client" dev "$veth_lan"
  local sent
  sent=$(seen "ether dst $client_mac and dst host $tunnel_client")
  stop_capture
  [ "$sent" -gt 0 ] || fail "$1: the probes to the tunnel address did not reach the wire"
  report "$1"
}

# Probe rounds until the call in flight is answered, then the capture ends; sets rounds and
# reply.
probe_until_answered() {
  rounds=0
  while [ "$(wc -l <"$work/answers")" -lt "$_cli_answers" ]; do
    run_probes
    rounds=$((rounds + 1))
    [ "$rounds" -lt 60 ] || fail "establishTunnel did not end"
  done
  stop_capture
  reply=$(sed -n "${_cli_answers}p" "$work/answers")
}

start_helper() {
  rm -f "$work/in" "$work/answers"
  # Its own /run (lock, wireguard-go's socket) and /var/lib (configuration file).
  # shellcheck disable=SC2016  # the inner shell expands its own arguments
  tunnel_cli_start "$work" ip netns exec "$ns_cli" /bin/sh -c \
    'mount --bind "$1" /run && mount --bind "$2" /var/lib && exec "$3"' sh \
    "$work/run" "$work/var-lib" "$helper"
  _cli_answers=1
  wait_until 20 _tunnel_cli_answered || fail "the helper did not start"
  [ "$(head -1 "$work/answers")" = '{"ready":true}' ] || fail "the helper answered $(head -1 "$work/answers")"
}

started=${EPOCHREALTIME/./}
start_helper

# 1. The positive control: without a tunnel every probe is on the wire.
start_capture
run_probes
stop_capture
for probe in "${probes[@]}"; do
  name=${probe%%|*}
  rest=${probe#*|}
  [ "$(seen "ether src $client_mac and ${rest%%|*}")" -gt 0 ] || fail "disconnected: probe $name not seen"
done
printf 'LEAK TABLE | %-40s | every probe seen (%d packets from the client)\n' \
  "disconnected (positive control)" "$(seen "ether src $client_mac")"

# 2. Through the connect, kill switch on: probe rounds while establishTunnel runs, from the
#    block's log line to the answer. Does not prove anything of the moments between rounds.
start_capture
establish_call true
wait_until 30 grep -q "Kill switch: blocking" "$work/cli.err" || fail "the block never came"
probe_until_answered
[ "$reply" = '{"ok":null}' ] || fail "establishTunnel answered $reply"
[ "$rounds" -ge 2 ] || fail "only $rounds probe round(s) during the connect"
report "connecting, kill switch on ($rounds rounds)"

# 3. Connected, kill switch on: all of it into the tunnel; the lookup too.
check_state "connected, kill switch on"
check_tunnel_address_probe "tunnel address from the LAN, switch on"

# 4. Error: the tunnel removed from outside; the block stays until the user disconnects.
ip -n "$ns_cli" link del Quillmere
call '{"method":"getTunnelStats"}'
[[ "$reply" == '{"error":{"code":"TUNNEL_GONE"'* ]] || fail "getTunnelStats after the drop answered $reply"
check_state "error (tunnel removed), switch on"
teardown

# 5. Connected, kill switch off: IPv6 goes into the tunnel although the session names only
#    IPv4, and so does DNS; the local network is reached directly (as without a VPN). Does not
#    prove anything for a tunnel that is not up.
establish false
in_client nft list table inet quillmere >/dev/null 2>&1 && fail "a block with the switch off"
check_state "connected, kill switch off" lan
check_tunnel_address_probe "tunnel address from the LAN, switch off"
teardown

# 6. "Allow local network" with the kill switch on: the LAN host is reached directly, and
#    nothing else passes beside the tunnel. Does not prove that mDNS or SSDP answers come back
#    (nothing answers them here), only that nothing but the local network is let through.
establish_call true true
wait_until 120 _tunnel_cli_answered || fail "no answer to establishTunnel"
reply=$(sed -n "${_cli_answers}p" "$work/answers")
[ "$reply" = '{"ok":null}' ] || fail "establishTunnel (allowing the local network) answered $reply"
check_state "connected, switch on, allow LAN" lan
[ "$(seen "$lan_filter and tcp and dst port 80")" -gt 0 ] || fail "allow LAN: the LAN host was not reached"
call '{"method":"setAllowLocalNetwork","arguments":false}'
[ "$reply" = '{"ok":null}' ] || fail "setAllowLocalNetwork answered $reply"
check_state "connected, switch on, allow LAN turned off"
teardown

# 7. Custom DNS servers, a resolver behind the VPN server: with the kill switch off only the
#    tunnel's routes carry the lookups (IPv4 first in resolv.conf), with it on an IPv6 resolver
#    alone is reached through the tunnel as well. Does not prove what a resolver on the local
#    network would see (its address is routed beside the tunnel).
check_custom_dns false "$custom_dns4, $custom_dns6" "$tunnel_client/32, $tunnel_client6/128" \
  "$tunnel_client" "connected, custom DNS (v4 + v6), switch off"
check_custom_dns true "$custom_dns6" "$tunnel_client/32, $tunnel_client6/128" \
  "$tunnel_client6" "connected, custom DNS (v6 only), switch on"

# 8. The helper killed while connected with the kill switch on: its block stays, with the
#    tunnel and once the tunnel is gone too. Does not prove what a later start does.
establish true
kill -9 "$cli_pid"
wait "$cli_pid" 2>/dev/null || true
cli_pid=
exec 3>&-
check_state "helper killed, switch on"
ip -n "$ns_cli" link del Quillmere
check_state "helper killed, tunnel gone, switch on"

# 8. "Always require VPN" while disconnected: a new helper (the killed one's block is still
#    wanted, the disconnect lifts it), then lockdown on. Nothing leaves but root's (the
#    caller's) HTTPS to the backend; another user's is blocked as well. Does not prove what a
#    real boot does (the boot unit's own test does).
start_helper
call '{"method":"removeOrphanedTunnel"}'
teardown
in_client nft list table inet quillmere >/dev/null 2>&1 && fail "a block after the disconnect"
lockdown true
[ "$(stat -c '%U %a' "$work/var-lib/Quillmere/lockdown")" = "root 600" ] ||
  fail "lockdown's record is not root's alone: $(stat -c '%U %a' "$work/var-lib/Quillmere/lockdown")"
check_state "lockdown, disconnected" backend
check_other_user_to_backend "lockdown, disconnected, another user"

# 9. Lockdown, the app killed and a new helper started: the block holds from the record.
kill -9 "$cli_pid"
wait "$cli_pid" 2>/dev/null || true
cli_pid=
exec 3>&-
check_state "lockdown, helper killed" backend
start_helper
call '{"method":"removeOrphanedTunnel"}'
check_state "lockdown, helper restarted" backend

# 10. A reconnect with the kill switch on (lockdown off): the tunnel is lost, and the new
#     session's round trip and the new tunnel go under the block throughout. Does not prove
#     anything between probe rounds.
lockdown false
in_client nft list table inet quillmere >/dev/null 2>&1 && fail "a block after lockdown went off"
backend_key=",\"backend\":\"$backend:443\""
establish true
ip -n "$ns_cli" link del Quillmere
call '{"method":"getTunnelStats"}'
[[ "$reply" == '{"error":{"code":"TUNNEL_GONE"'* ]] || fail "getTunnelStats after the drop answered $reply"
start_capture
run_probes
backend_probe
establish_call true
probe_until_answered
[ "$reply" = '{"ok":null}' ] || fail "the reconnect's establishTunnel answered $reply"
report "reconnect, kill switch on ($rounds rounds)" backend
[ "$(seen "ether src $client_mac and $backend_traffic")" -gt 0 ] ||
  fail "reconnect: the backend was not reached"
teardown

elapsed=$(((${EPOCHREALTIME/./} - started) / 1000))
grep -qF "$client_key" "$work/cli.err" "$work/answers" && fail "private key logged"
[ -n "${QUILLMERE_SHOW_LOG:-}" ] && cat "$work/cli.err"
echo "PASS: no packet outside the tunnel in any state; every probe seen without a tunnel (${elapsed} ms)"
