#!/usr/bin/env bash
# quillmere-tunnel end to end with the stand-in WireGuard tools: answers per line, the tunnel
# lasting for the run, teardown at end of input, exit code 0, and no private key in the log.
set -euo pipefail
cli=$1
fakewg_dir=$2

work=$(mktemp -d)
trap 'rm -rf "$work"; rm -f /var/lib/Quillmere/Quillmere.conf' EXIT
export QUILLMERE_FAKEWG_STATE=$work/state QUILLMERE_WG_TOOLS_DIR=$fakewg_dir
export QUILLMERE_WG_SKIP_SYSTEM_DIRS=1
mkdir -m 700 "$work/state"
echo "4096 1024" >"$work/state/counters"
echo 1765800000 >"$work/state/handshake"

private_key='uNiQuEpRiVaTeKeYfOrThEcLiTeSt000000000000A0='
cat >"$work/input" <<JSON
{"method":"getTunnelStats"}
{"method":"establishTunnel","arguments":{"privateKey":"$private_key","publicKey":"client=","serverPublicKey":"server0000000000000000000000000000000000000=","endpoint":"192.0.2.1:51820","allowedIps":"10.0.0.0/8","dns":"9.9.9.9","address":"10.7.0.5"}}
this is not json
{"method":"getTunnelStats","arguments":[1,2]}
{"method":"establishTunnel","arguments":"privateKey"}
{"method":"somethingElse"}
JSON

status=0
"$cli" <"$work/input" >"$work/stdout" 2>"$work/stderr" || status=$?

fail() { echo "FAIL: $*"; echo "--- stdout"; cat "$work/stdout"; echo "--- stderr"; cat "$work/stderr"; exit 1; }

[ "$status" -eq 0 ] || fail "exit status $status"
mapfile -t lines <"$work/stdout"
[ "${#lines[@]}" -eq 6 ] || fail "expected 6 answer lines, got ${#lines[@]}"
[ "${lines[0]}" = '{"ok":{"bytesUp":0,"bytesDown":0,"latestHandshake":0}}' ] || fail "line 1"
[ "${lines[1]}" = '{"ok":null}' ] || fail "line 2"
[[ "${lines[2]}" == '{"badInput":"'*'parse error'* ]] || fail "line 3"
[ "${lines[3]}" = '{"ok":{"bytesUp":1024,"bytesDown":4096,"latestHandshake":1765800000,"networkChanges":0}}' ] || fail "line 4"
[ "${lines[4]}" = '{"error":{"code":"INVALID_ARGUMENTS","message":"establishTunnel requires a map of config params"}}' ] || fail "line 5"
[ "${lines[5]}" = '{"notImplemented":true}' ] || fail "line 6"

grep -qxF '[Quillmere Native] OnDestroy: Tearing down active tunnel' "$work/stderr" || fail "no teardown at end of input"
grep -qF 'Address = 10.7.0.5/24' "$work/state/installed.conf" || fail "installed file"
[ ! -e /var/lib/Quillmere/Quillmere.conf ] || fail "configuration file left behind"
[ ! -e "$work/state/tunnels/Quillmere" ] || fail "tunnel left running"
if grep -qF "$private_key" "$work/stderr" "$work/stdout"; then fail "private key logged"; fi
echo "PASS"
