#!/usr/bin/env bash
# Connection health through the demo world's real tunnel: makes a world of its own, then runs
# vpn_health_real_test in its client namespace with a reference backend attached to the world's
# WireGuard server. The cut drops the tunnel's UDP both ways in the server namespace, as a
# vanished server would (its veth stays up, so the client keeps sending into the tunnel; the
# server's own handshake retries must not reach the client either).
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
backend_bin=$(readlink -f "$1")
test_bin=$(readlink -f "$2")
world=(bash "$root/scripts/demo-world.sh" --name qmhealth)
source "$root/tests/e2e/demo/demo_world_session.bash"
demo_world_require nft

work=$(mktemp -d)
cleanup() {
  set +e
  "${world[@]}" down
  rm -rf "$work"
}
trap cleanup EXIT

"${world[@]}" up

# The test runs in the client's mount namespace, where /run/wireguard is the client's own; the
# backend goes back to this script's, so it can reach the server's wireguard-go socket.
cat >"$work/backend" <<WRAPPER
#!/bin/sh
exec nsenter --mount=/proc/$$/ns/mnt -- "$backend_bin" --wg-peer qmhealth-wg --wg-peer-netns qmhealth-server \\
  --endpoint-host 192.0.2.1 --wg-port 51820 --dns 10.8.0.1 "\$@"
WRAPPER
chmod 755 "$work/backend"
cat >"$work/cut.nft" <<'RULES'
table inet qmhealthcut {
  chain input {
    type filter hook input priority 0; policy accept;
    udp dport 51820 drop
  }
  chain output {
    type filter hook output priority 0; policy accept;
    udp sport 51820 drop
  }
}
RULES

"${world[@]}" client env QUILLMERE_DEVBACKEND_BINARY="$work/backend" \
  QUILLMERE_HEALTH_CUT="ip netns exec qmhealth-server nft -f $work/cut.nft" \
  QUILLMERE_HEALTH_RESTORE="ip netns exec qmhealth-server nft delete table inet qmhealthcut" \
  "$test_bin"
