# The demo world (scripts/demo-world.sh) and its reference backend from a test script (source it).
#   demo_world_require TOOL...     exits 1 unless the machine allows the world and has the tools
#   demo_world_start_backend BIN   starts the backend attached to the world's WireGuard server
#                                  (pid in backend_pid, output in $work/backend.out and .err)
#                                  and fails unless it listens on 127.0.0.1:8443 within 10 s
#   api METHOD PATH [BODY]         calls the backend from the client namespace and prints the
#                                  answer; a set $token rides along as the bearer
#   demo_world_connect BACKEND_BIN TUNNEL_BIN
#                                  brings the world up with its backend, signs in, opens a
#                                  session to se-sto-1 and brings the tunnel up through the
#                                  tunnel controller with the kill switch on (session in
#                                  $work/session.json, its client key in $client_pub; source
#                                  tests/e2e/tunnel/tunnel_cli_session.bash first)
#   network_state                  the machine's own network (addresses, routes, rules,
#                                  nftables, DNS), to compare before, during and after
#   fail TEXT                      says why, shows the backend's and the controller's logs
#                                  without keys, and exits 1 (a test may define its own after
#                                  sourcing this)
# A test sets world (the demo-world.sh command), work and, once the world is up, state;
# root is the source tree.
# Those variables belong to the test, which shellcheck does not see from here:
# shellcheck disable=SC2034,SC2154

# shellcheck source=scripts/wait-until.bash
source "$root/scripts/wait-until.bash"

fail() {
  echo "FAIL: $*"
  for f in backend.err cli.err answers; do
    [ -f "$work/$f" ] && { echo "--- $f"; grep -v -e PrivateKey -e private_key "$work/$f"; }
  done
  exit 1
}

demo_world_require() {
  local reason tool
  reason=$("${world[@]}" check || true)
  [ -z "$reason" ] || { echo "needs a machine that allows the demo world: $reason"; exit 1; }
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
  done
}

demo_world_start_backend() {
  "${world[@]}" backend "$1" --state "$state/backend" --port 8443 --enable-control \
    --ready-file "$work/backend.ready" >"$work/backend.out" 2>"$work/backend.err" &
  backend_pid=$!
  wait_until 10 test -s "$work/backend.ready" || fail "backend did not start"
  [ "$(cat "$work/backend.ready")" = https://127.0.0.1:8443 ] || fail "backend is not on 127.0.0.1:8443"
}

api() {
  local args=(-sS --cacert "$state/backend/ca.pem" -X "$1" "https://127.0.0.1:8443$2"
              -H 'Content-Type: application/json')
  [ -n "${token:-}" ] && args+=(-H "Authorization: Bearer $token")
  case $2 in
    /__control/*) args+=(-H "X-Quillmere-Control-Token: $(cat "$state/backend/control-token")") ;;
  esac
  [ $# -ge 3 ] && args+=(--data "$3")
  "${world[@]}" client curl "${args[@]}"
}

demo_world_connect() {
  "${world[@]}" up 2>"$work/world.log"
  state=$("${world[@]}" state-dir)
  demo_world_start_backend "$1"
  token=$(api POST /auth/login '{"email":"demo@quillmere.test","password":"quillmere-demo"}' | jq -r .access_token)
  { [ -n "$token" ] && [ "$token" != null ]; } || fail "sign-in"
  api POST /sessions/connect '{"server_id":"se-sto-1"}' >"$work/session.json"
  chmod 600 "$work/session.json"
  client_pub=$(jq -r .config.public_key "$work/session.json")

  tunnel_cli_start "$work" "${world[@]}" client "$2"
  call "$(jq -c --arg dns "$(jq -r .config.dns "$work/session.json")" '{method: "establishTunnel",
    arguments: {privateKey: .config.private_key, publicKey: .config.public_key,
    serverPublicKey: .config.server_public_key, endpoint: .config.endpoint,
    allowedIps: .config.allowed_ips, dns: $dns, address: .config.address, killSwitch: true}}' \
    "$work/session.json")"
  [ "$reply" = '{"ok":null}' ] || fail "establishTunnel answered $reply"
}

# Other tests on this machine pass their veth ends (qmsv*, qmcv*) through the machine's
# namespace for a moment; those are not ours to compare.
network_state() {
  { ip addr; ip route show table all; ip -6 route show table all; ip rule; ip -6 rule
    nft list ruleset; cat /etc/resolv.conf; sysctl net.ipv4.conf.all.src_valid_mark; } 2>&1 |
    grep -vE 'qm[sc]v[0-9]+'
}
