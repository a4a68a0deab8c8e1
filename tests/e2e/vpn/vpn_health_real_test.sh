#!/usr/bin/env bash
# Connection health through the demo world's real tunnel: makes a world of its own, then runs
# vpn_health_real_test in its client namespace with a reference backend attached to the world's
# WireGuard server. The cut drops the tunnel's UDP in the server namespace (its veth stays up,
# so the client keeps sending into the tunnel as it would towards a vanished server).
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

cat >"$work/backend" <<WRAPPER
#!/bin/sh
exec "$backend_bin" --wg-peer qmhealth-wg --wg-peer-netns qmhealth-server \\
  --endpoint-host 192.0.2.1 --wg-port 51820 --dns 10.8.0.1 "\$@"
WRAPPER
chmod 755 "$work/backend"
cat >"$work/cut.nft" <<'RULES'
table inet qmhealthcut {
  chain input {
    type filter hook input priority 0; policy accept;
    udp dport 51820 drop
  }
}
RULES

"${world[@]}" client env QUILLMERE_DEVBACKEND_BINARY="$work/backend" \
  QUILLMERE_HEALTH_CUT="ip netns exec qmhealth-server nft -f $work/cut.nft" \
  QUILLMERE_HEALTH_RESTORE="ip netns exec qmhealth-server nft delete table inet qmhealthcut" \
  "$test_bin"
