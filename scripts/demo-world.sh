#!/usr/bin/env bash
# A small private world for a real WireGuard tunnel, kept apart from the machine's own network:
#
#   <name>-server  network namespace: wireguard-go interface <name>-wg (10.8.0.1/24, port 51820)
#                  on veth 192.0.2.1/24; no route anywhere else, no forwarding.
#   <name>-client  network namespace: veth 192.0.2.2/24 and loopback only, its own resolv.conf
#                  and resolvconf state; tolvek_app and the reference backend run here, so
#                  wg-quick's routes, rules, DNS and nftables changes stay inside it.
#   <name>-api   network namespace (after "delay MS"): the reference backend, at 127.0.0.1 as its
#                certificate names it, behind a link to the client with MS ms round trips.
#   <name>-wire  network namespace (after "delay MS"): that link. The api namespace's link
#                (198.51.100.2) sits on bridge <name>-b2 with tap <name>-ta, the client's
#                (198.51.100.1) on bridge <name>-b1 with tap <name>-tb; a vde_switch hub on the
#                first tap and a wirefilter between the hub and the second delay each way by
#                half the round trip. The client reaches 127.0.0.1:8444 there (NAT on both
#                ends, route_localnet on the two links).
#
# The client's /var/lib and /run/wireguard are folders of the world, so its configuration
# file and tunnel socket never touch the machine's own (and nothing the machine does to its
# own folders reaches them). Nothing the client runs needs the machine's /var/lib.
#
# usage: demo-world.sh [--name NAME] check | up | down | client CMD... | server CMD... |
#                      backend BINARY [ARGS...] | state-dir | config-file
#   check     one line saying why a real world cannot be made here (exit 1), else nothing
#   up        makes the world (removing a left-over one of the same name first)
#   down      removes everything the world made: processes, namespaces, links, files
#   client    runs CMD in the client namespace with the private folders
#   server    runs CMD in the server namespace
#   backend   runs the reference backend in the client namespace with the server peer attached
#   delay MS  adds the api namespace behind a link with MS ms round trips (see above)
#   delayed-backend BINARY [ARGS...]  runs the reference backend there, on 127.0.0.1:8444
#   config-file  where the client's /var/lib/Quillmere/Quillmere.conf is kept while it exists
set -Eeuo pipefail

name=qmdemo
if [ "${1:-}" = --name ]; then
  name=$2
  shift 2
fi
[[ $name =~ ^[a-z][a-z0-9]{0,7}$ ]] || { echo "demo-world: --name takes 1 to 8 letters or digits" >&2; exit 2; }

ns_srv=$name-server
ns_cli=$name-client
ns_api=$name-api
ns_wire=$name-wire
veth_srv=$name-s
veth_cli=$name-c
wg_srv=$name-wg
run_root=/run/quillmere-demo
state=$run_root/$name
# The client's /var/lib.
var_lib=$state/var-lib
# The mount point the client's /run/wireguard is laid over; made only when missing.
mount_points=(/run/wireguard)

readonly server_ip=192.0.2.1 client_ip=192.0.2.2 tunnel_server_ip=10.8.0.1 wg_port=51820
readonly link_client_ip=198.51.100.1 link_api_ip=198.51.100.2 delayed_port=8444

say() { echo "demo-world: $*" >&2; }

# Prints why the real world cannot be made here; nothing when it can.
why_not() {
  [ "$(id -u)" -eq 0 ] || { echo "not running as root"; return; }
  local tool
  for tool in ip wg wg-quick wireguard-go resolvconf ping mount unshare; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed"; return; }
  done
  # Only openresolv can keep its state per namespace; another resolvconf could change the
  # machine's own DNS.
  [[ $(resolvconf --version 2>/dev/null || true) == openresolv* ]] || { echo "resolvconf is not openresolv"; return; }
  [ -f /etc/resolvconf.conf ] || { echo "/etc/resolvconf.conf is missing"; return; }
  [ -c /dev/net/tun ] || { echo "no /dev/net/tun for wireguard-go"; return; }
  local probe=$name-probe
  if ! ip netns add "$probe" 2>/dev/null; then
    echo "network namespaces are not allowed here"
    return
  fi
  ip netns del "$probe" 2>/dev/null || true
}

in_server() { ip netns exec "$ns_srv" "$@"; }

# Whether a namespace of exactly this name exists ("ip netns list" may add " (id: N)").
ns_exists() { ip netns list 2>/dev/null | awk -v ns="$1" '$1 == ns { found = 1 } END { exit !found }'; }

# Ends every process in a namespace: politely first, then for good.
stop_processes() {
  local ns=$1 pids
  ns_exists "$ns" || return 0
  pids=$(ip netns pids "$ns" 2>/dev/null || true)
  [ -n "$pids" ] || return 0
  # shellcheck disable=SC2086  # one pid per word
  kill -TERM $pids 2>/dev/null || true
  for _ in $(seq 30); do
    pids=$(ip netns pids "$ns" 2>/dev/null || true)
    [ -n "$pids" ] || return 0
    sleep 0.1
  done
  # shellcheck disable=SC2086  # one pid per word
  kill -KILL $pids 2>/dev/null || true
  for _ in $(seq 30); do
    [ -n "$(ip netns pids "$ns" 2>/dev/null || true)" ] || return 0
    sleep 0.1
  done
}

other_worlds() {
  find "$run_root" -mindepth 1 -maxdepth 1 -type d ! -name "$name" 2>/dev/null | grep -q .
}

down() {
  set +e
  stop_processes "$ns_cli"
  stop_processes "$ns_srv"
  stop_processes "$ns_api"
  stop_processes "$ns_wire"
  for ns in "$ns_cli" "$ns_srv" "$ns_api" "$ns_wire"; do
    ip netns del "$ns" 2>/dev/null
  done
  # A link only stays in the machine's namespace when an earlier "up" stopped half-way.
  ip link del "$veth_srv" 2>/dev/null
  ip link del "$veth_cli" 2>/dev/null
  for link in "$name-a" "$name-l" "$name-aw" "$name-lw"; do ip link del "$link" 2>/dev/null; done
  rm -f "/run/wireguard/$wg_srv.sock"
  rm -rf "/etc/netns/$ns_cli" "/etc/netns/$ns_srv"
  rm -rf "$state"
  # Folders the worlds made are removed with the last world, and only when still empty.
  if ! other_worlds; then
    local made
    for made in "$run_root"/made-*; do
      [ -e "$made" ] || continue
      rmdir "$(cat "$made")" 2>/dev/null
      rm -f "$made"
    done
    rmdir /etc/netns "$run_root" 2>/dev/null
  fi
  set -e
  return 0
}

# Makes a folder the worlds need on the machine, remembering it when it was not there before.
make_shared_dir() {
  local dir=$1
  [ -d "$dir" ] && return 0
  mkdir -p "$dir"
  printf '%s\n' "$dir" >"$run_root/made-$(printf %s "$dir" | tr / _)"
}

up() {
  local reason
  reason=$(why_not)
  if [ -n "$reason" ]; then
    say "cannot make the demo world: $reason"
    exit 1
  fi
  down
  trap 'say "setting up failed; removing what was made"; down' ERR
  trap 'down; exit 130' INT TERM
  umask 077
  mkdir -p "$run_root" "$state" "$var_lib" "$state/run-wireguard" "$state/resolvconf"
  for dir in "${mount_points[@]}"; do make_shared_dir "$dir"; done
  [ -d /etc/netns ] || { mkdir -p /etc/netns; chmod 755 /etc/netns; printf '/etc/netns\n' >"$run_root/made-etc-netns"; }

  # Two namespaces and the wire between them (TEST-NET-1).
  ip netns add "$ns_srv"
  ip netns add "$ns_cli"
  ip link add "$veth_srv" type veth peer name "$veth_cli"
  ip link set "$veth_srv" netns "$ns_srv"
  ip link set "$veth_cli" netns "$ns_cli"
  ip -n "$ns_srv" addr add "$server_ip/24" dev "$veth_srv"
  ip -n "$ns_cli" addr add "$client_ip/24" dev "$veth_cli"
  for ns in "$ns_srv" "$ns_cli"; do ip -n "$ns" link set lo up; done
  ip -n "$ns_srv" link set "$veth_srv" up
  ip -n "$ns_cli" link set "$veth_cli" up

  # The demo VPN server. Its peers come and go with the backend's sessions.
  wg genkey >"$state/server.key"
  WG_PROCESS_FOREGROUND=1 setsid ip netns exec "$ns_srv" wireguard-go "$wg_srv" \
    >"$state/server.log" 2>&1 </dev/null &
  for _ in $(seq 50); do ip -n "$ns_srv" link show "$wg_srv" >/dev/null 2>&1 && break; sleep 0.1; done
  in_server wg set "$wg_srv" private-key "$state/server.key" listen-port "$wg_port"
  ip -n "$ns_srv" addr add "$tunnel_server_ip/24" dev "$wg_srv"
  ip -n "$ns_srv" link set "$wg_srv" up

  # DNS changes stay in the client namespace: its own resolv.conf (already signed, so
  # resolvconf keeps no backup in the machine's /etc) and its own resolvconf state.
  mkdir -p "/etc/netns/$ns_cli"
  chmod 755 "/etc/netns/$ns_cli"
  printf '# Generated by resolvconf\n' >"/etc/netns/$ns_cli/resolv.conf"
  printf 'resolv_conf=/etc/resolv.conf\nstate_dir=%s\n' "$state/resolvconf" \
    >"/etc/netns/$ns_cli/resolvconf.conf"
  chmod 644 "/etc/netns/$ns_cli/resolv.conf" "/etc/netns/$ns_cli/resolvconf.conf"

  # A little traffic towards the server's tunnel address, once a second: it crosses the
  # tunnel while one is up (so handshakes happen and the counters move) and goes nowhere
  # otherwise.
  setsid ip netns exec "$ns_cli" /bin/sh -c \
    "while :; do ping -c 1 -W 1 -q $tunnel_server_ip >/dev/null 2>&1; sleep 1; done" \
    </dev/null >/dev/null 2>&1 &
  trap - ERR INT TERM
  say "up: server $ns_srv ($wg_srv at $server_ip:$wg_port, tunnel address $tunnel_server_ip), client $ns_cli ($client_ip)"
}

require_world() {
  ns_exists "$ns_cli" || { say "no world named $name is up"; exit 1; }
}

client() {
  require_world
  # ip netns exec gives the command a mount namespace of its own; what is laid over the
  # machine's folders here is seen by this command and its children only.
  # shellcheck disable=SC2016  # the inner shell expands its own arguments
  exec ip netns exec "$ns_cli" /bin/sh -c \
    'mount --bind "$1" /var/lib && mount --bind "$2" /run/wireguard && shift 2 && exec "$@"' \
    sh "$var_lib" "$state/run-wireguard" "$@"
}

# The api namespace behind a delayed link; see the head of this file.
delay() {
  local ms=$1
  if ! [[ $ms =~ ^[0-9]{1,4}$ ]] || [ $((ms % 2)) -ne 0 ]; then
    say "delay takes an even number of ms"
    exit 2
  fi
  require_world
  trap 'say "delaying the link failed"; exit 1' ERR
  ip netns add "$ns_api"
  ip netns add "$ns_wire"
  for ns in "$ns_api" "$ns_wire"; do ip -n "$ns" link set lo up; done
  ip link add "$name-a" type veth peer name "$name-aw"
  ip link add "$name-l" type veth peer name "$name-lw"
  ip link set "$name-a" netns "$ns_api"
  ip link set "$name-l" netns "$ns_cli"
  ip link set "$name-aw" netns "$ns_wire"
  ip link set "$name-lw" netns "$ns_wire"
  ip -n "$ns_api" addr add "$link_api_ip/24" dev "$name-a"
  ip -n "$ns_cli" addr add "$link_client_ip/24" dev "$name-l"
  ip -n "$ns_api" link set "$name-a" up
  ip -n "$ns_cli" link set "$name-l" up
  # The api's link on a bridge of its own with tap A, tap B on the client's bridge.
  local bridge tap
  for bridge in b1 b2; do ip -n "$ns_wire" link add "$name-$bridge" type bridge; done
  for tap in ta tb; do ip -n "$ns_wire" tuntap add "$name-$tap" mode tap; done
  ip -n "$ns_wire" link set "$name-aw" master "$name-b2"
  ip -n "$ns_wire" link set "$name-ta" master "$name-b2"
  ip -n "$ns_wire" link set "$name-lw" master "$name-b1"
  ip -n "$ns_wire" link set "$name-tb" master "$name-b1"
  local dev
  for dev in b1 b2 ta tb aw lw; do ip -n "$ns_wire" link set "$name-$dev" up; done
  mkdir -p "$state/vde"
  ip netns exec "$ns_wire" vde_switch --daemon --hub --tap "$name-ta" --sock "$state/vde/switch" \
    </dev/null >"$state/vde/switch.log" 2>&1
  for _ in $(seq 50); do [ -S "$state/vde/switch/ctl" ] && break; sleep 0.1; done
  ip netns exec "$ns_wire" setsid -f sh -c \
    "sleep infinity | wirefilter -v '$state/vde/switch:tap://$name-tb' -d $((ms / 2))+0" \
    </dev/null >"$state/vde/wirefilter.log" 2>&1
  # 127.0.0.1:8444 in the client is the backend's 127.0.0.1:8444 in the api namespace.
  ip netns exec "$ns_cli" sysctl -qw "net.ipv4.conf.$name-l.route_localnet=1"
  ip netns exec "$ns_api" sysctl -qw "net.ipv4.conf.$name-a.route_localnet=1"
  ip netns exec "$ns_cli" nft -f - <<NFT
table ip quillmere_delayed_link {
  chain output { type nat hook output priority -100; ip daddr 127.0.0.1 tcp dport $delayed_port dnat to $link_api_ip; }
  chain postrouting { type nat hook postrouting priority 100; oifname "$name-l" masquerade; }
}
NFT
  ip netns exec "$ns_api" nft -f - <<NFT
table ip quillmere_delayed_link {
  chain prerouting { type nat hook prerouting priority -100; iifname "$name-a" tcp dport $delayed_port dnat to 127.0.0.1; }
}
NFT
  local rtt
  for _ in $(seq 50); do
    rtt=$(ip netns exec "$ns_cli" ping -c 1 -W 1 "$link_api_ip" 2>/dev/null | sed -n 's/.*time=\([0-9.]*\) ms.*/\1/p')
    [ -n "$rtt" ] && break
    sleep 0.2
  done
  [ -n "$rtt" ] || { say "the delayed link carries nothing"; exit 1; }
  trap - ERR
  say "delay: $ns_api at $link_api_ip behind a link with ${ms} ms round trips (ping: $rtt ms)"
}

delayed_backend() {
  ns_exists "$ns_api" || { say "no delayed link in world $name"; exit 1; }
  local binary=$1
  shift
  exec ip netns exec "$ns_api" "$binary" --wg-peer "$wg_srv" --wg-peer-netns "$ns_srv" \
    --endpoint-host "$server_ip" --wg-port "$wg_port" --dns "$tunnel_server_ip" \
    --port "$delayed_port" "$@"
}

backend() {
  require_world
  local binary=$1
  shift
  exec ip netns exec "$ns_cli" "$binary" --wg-peer "$wg_srv" --wg-peer-netns "$ns_srv" \
    --endpoint-host "$server_ip" --wg-port "$wg_port" --dns "$tunnel_server_ip" "$@"
}

command=${1:-}
[ $# -gt 0 ] && shift
case $command in
  check)
    reason=$(why_not)
    [ -z "$reason" ] || { echo "$reason"; exit 1; } ;;
  up) up ;;
  down) down ;;
  client) [ $# -gt 0 ] || { say "client needs a command"; exit 2; }; client "$@" ;;
  server) require_world; [ $# -gt 0 ] || { say "server needs a command"; exit 2; }; exec ip netns exec "$ns_srv" "$@" ;;
  backend) [ $# -gt 0 ] || { say "backend needs the binary"; exit 2; }; backend "$@" ;;
  delay) [ $# -eq 1 ] || { say "delay needs the round trip in ms"; exit 2; }; delay "$1" ;;
  delayed-backend) [ $# -gt 0 ] || { say "delayed-backend needs the binary"; exit 2; }; delayed_backend "$@" ;;
  state-dir) echo "$state" ;;
  config-file) echo "$var_lib/Quillmere/Quillmere.conf" ;;
  *)
    sed -n '2,/^set -Eeuo/p' "$0" | sed '$d; s/^# \{0,1\}//'
    exit 2 ;;
esac
