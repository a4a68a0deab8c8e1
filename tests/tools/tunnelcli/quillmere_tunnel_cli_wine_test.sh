#!/usr/bin/env bash
# quillmere-tunnel.exe end to end under Wine, with the stand-in tools installed where WireGuard
# for Windows puts its own: answers per line, teardown at end of input, exit code 0, and no
# private key in the log.
set -euo pipefail
cli=$1
fakewg_dir=$2
export WINEPREFIX=$3 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

program_dir="$WINEPREFIX/drive_c/Program Files/WireGuard"
config="$WINEPREFIX/drive_c/ProgramData/Quillmere/Quillmere.conf"
work=$(mktemp -d)
trap 'rm -rf "$work" "$program_dir"; rm -f "$config"' EXIT
mkdir -p "$program_dir" "$work/state"
cp "$fakewg_dir/wireguard.exe" "$fakewg_dir/wg.exe" "$program_dir/"
echo "4096 1024" >"$work/state/counters"
echo 1765800000 >"$work/state/handshake"
export QUILLMERE_FAKEWG_STATE="Z:${work//\//\\}\\state"

private_key='wInEpRiVaTeKeYfOrThEcLiTeSt00000000000000A0='
cat >"$work/input" <<JSON
{"method":"establishTunnel","arguments":{"privateKey":"$private_key","publicKey":"client0000000000000000000000000000000000000=","endpoint":"192.0.2.1:51820"}}
{"method":"getTunnelStats"}
not json
{"method":"establishTunnel","arguments":["list"]}
JSON

status=0
/usr/lib/wine/wine64 "$cli" <"$work/input" >"$work/stdout" 2>"$work/stderr" || status=$?

fail() { echo "FAIL: $*"; echo "--- stdout"; cat "$work/stdout"; echo "--- stderr"; cat "$work/stderr"; exit 1; }

[ "$status" -eq 0 ] || fail "exit status $status"
mapfile -t lines < <(tr -d '\r' <"$work/stdout")
[ "${#lines[@]}" -eq 4 ] || fail "expected 4 answer lines, got ${#lines[@]}"
[ "${lines[0]}" = '{"ok":null}' ] || fail "line 1"
[ "${lines[1]}" = '{"ok":{"bytesUp":1024,"bytesDown":4096,"latestHandshake":1765800000}}' ] || fail "line 2"
[[ "${lines[2]}" == '{"badInput":"'*'parse error'* ]] || fail "line 3"
[ "${lines[3]}" = '{"error":{"code":"INVALID_ARGUMENTS","message":"establishTunnel requires a map of config params"}}' ] || fail "line 4"
tr -d '\r' <"$work/stderr" | grep -qxF '[Quillmere Native] OnDestroy: Tearing down active tunnel' || fail "no teardown at end of input"
grep -qF 'PublicKey = client0000000000000000000000000000000000000=' "$work/state/installed.conf" || fail "client key not used as the peer's"
[ ! -e "$config" ] || fail "configuration file left behind"
[ ! -e "$work/state/tunnels/Quillmere" ] || fail "tunnel left running"
if grep -qF "$private_key" "$work/stderr" "$work/stdout"; then fail "private key logged"; fi
echo "PASS"
