#!/usr/bin/env bash
# Sleep and resume under a connected tunnel, in the demo world: the client's link goes down
# for the "sleep" (as a laptop's network does) and comes back at the "resume", while pings
# cross the tunnel ten times a second. At the resume the test does what the app does: it looks
# at the tunnel at once (counters and handshake) and asks the controller to re-apply the
# endpoint (the app does so for a stale handshake; a sleep this short keeps it current, so the
# step is asked for here). The tunnel comes back on the same interface and keys, the server
# hears from the client again, and the kill switch's table holds throughout. Prints the
# time from the resume to the first ping through the tunnel ("recovery after resume: N s"),
# which the bench reports; nothing here asserts on it.
#   sleep_resume_test.sh DEVBACKEND QUILLMERE_TUNNEL [--figure-only]
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
backend_bin=$(readlink -f "$1")
tunnel_bin=$(readlink -f "$2")
figure_only=${3:-}
world=(bash "$root/scripts/demo-world.sh" --name qmsleep)
source "$root/tests/e2e/tunnel/tunnel_cli_session.bash"
source "$root/tests/e2e/demo/demo_world_session.bash"
demo_world_require curl jq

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
"${world[@]}" client ping -c 2 -W 2 10.8.0.1 >/dev/null || fail "no ping through the tunnel before the sleep"
interface_before=$("${world[@]}" client ip -o link show Quillmere | cut -d: -f1)
server_rx() {
  "${world[@]}" server wg show qmsleep-wg transfer | awk -v k="$client_pub" '$1 == k { print $2 }'
}

"${world[@]}" client ping -D -i 0.1 -W 1 10.8.0.1 >"$work/ping.log" 2>&1 &
ping_pid=$!
sleep 1

# The sleep: the link goes, nothing is polled, the block stays.
"${world[@]}" client ip link set qmsleep-c down
sleep 3
"${world[@]}" client nft list table inet quillmere >/dev/null || fail "the kill switch's table went during the sleep"

# The resume: the link is back; the clock starts.
"${world[@]}" client ip link set qmsleep-c up
resumed_at=$(date +%s.%N)
call '{"method":"getTunnelStats"}'
[[ "$reply" == '{"ok":{'* ]] || fail "getTunnelStats after the resume answered $reply"
handshake=$(jq -r .ok.latestHandshake <<<"$reply")
[ "$handshake" -gt 0 ] || fail "no handshake reported after the resume: $reply"
rx_before=$(server_rx)
call '{"method":"reapplyEndpoint"}'
server_endpoint=$(jq -r .config.endpoint "$work/session.json")
[[ "$reply" == '{"ok":"192.0.2.1:'* ]] || fail "reapplyEndpoint answered $reply (endpoint $server_endpoint)"

recovered() {
  awk -v t="$resumed_at" '/bytes from/ { s = substr($1, 2, length($1) - 2); if (s + 0 > t + 0) { found = 1; exit } }
    END { exit !found }' "$work/ping.log"
}
wait_until 30 recovered || fail "no ping through the tunnel within 30 s of the resume"
first_reply=$(awk -v t="$resumed_at" '/bytes from/ { s = substr($1, 2, length($1) - 2); if (s + 0 > t + 0) { print s; exit } }' "$work/ping.log")
recovery=$(awk -v a="$first_reply" -v b="$resumed_at" 'BEGIN { printf "%.2f", a - b }')
kill "$ping_pid"; ping_pid=

[ "$(server_rx)" -gt "$rx_before" ] || fail "the server heard nothing from the client after the resume"
[ "$("${world[@]}" client ip -o link show Quillmere | cut -d: -f1)" = "$interface_before" ] ||
  fail "the tunnel interface was made anew"
"${world[@]}" client nft list table inet quillmere >/dev/null || fail "the kill switch's table went"
grep -q "Endpoint re-applied without reconnecting: 192.0.2.1:" "$work/cli.err" ||
  fail "the controller did not log the re-applied endpoint"

call '{"method":"tearDownTunnel"}'
[ "$reply" = '{"ok":null}' ] || fail "tearDownTunnel answered $reply"
tunnel_cli_finish || fail "quillmere-tunnel exit status $?"

if [ -n "$figure_only" ]; then
  echo "$recovery"
else
  echo "PASS: after the sleep the tunnel came back on the same interface, the endpoint was" \
    "re-applied, the kill switch held; recovery after resume: $recovery s"
fi
