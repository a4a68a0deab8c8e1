#!/usr/bin/env bash
# DNS under systemd-resolved: while the tunnel is up, its link must hold the session's servers
# (IPv4 and IPv6) and the routing domain "~.", which sends every lookup that no more specific
# domain claims to those servers alone; the link is reverted when the tunnel goes.
#
# systemd-resolved itself cannot run here: it is not installed, and installing the Debian
# package would point the machine's own /etc/resolv.conf at its stub resolver, while nothing
# would start it (PID 1 is not systemd); run by hand it needs the system D-Bus and a
# "systemd-resolve" user of the machine. So its resolvconf compatibility (what wg-quick talks
# to) is stood in for by a script that keeps the same rules as systemd's own: "-a LINK" sets
# the link's servers and search domains from stdin, "-x" adds "~.", "-m" is ignored, "-d"
# reverts (a link that is gone lost its settings with it), and "-a" for a link that does not
# exist is refused. The real helper and wg-quick run in a
# network namespace of the test's own, with the stand-in bound over resolvconf there alone.
#
# What this does not prove: how resolved itself routes lookups (names in another link's own
# search domains still go to that link's servers, and LLMNR/mDNS are its own); the packets
# (tests/e2e/tunnel/leak_test.sh captures those, with openresolv).
set -euo pipefail
helper=$(readlink -f "$1")
# shellcheck source=tests/e2e/tunnel/tunnel_cli_session.bash
source "$(dirname "$0")/tunnel_cli_session.bash"

[ "$(id -u)" -eq 0 ] || { echo "needs root"; exit 1; }
for tool in ip wg wg-quick wireguard-go resolvconf; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

ns_cli=qr-cli-$$
work=$(mktemp -d)
cli_pid=
resolvconf_path=$(command -v resolvconf)

cleanup() {
  set +e
  { exec 3>&-; } 2>/dev/null
  [ -n "$cli_pid" ] && kill -9 "$cli_pid" 2>/dev/null
  if ip netns list | grep -qw "$ns_cli"; then
    ip netns pids "$ns_cli" | xargs -r kill -9 2>/dev/null
    ip netns del "$ns_cli"
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  for f in answers cli.err; do
    [ -f "$work/$f" ] && { echo "--- $f"; grep -v PrivateKey "$work/$f" | tail -40; }
  done
  echo "--- links"
  head -n 20 "$work"/links/* 2>/dev/null
  exit 1
}

mkdir -p "$work/run" "$work/var-lib" "$work/links"
cat >"$work/resolvconf" <<EOF
#!/bin/bash
# systemd-resolved's resolvconf compatibility, as far as wg-quick uses it.
set -eu
# Options may follow the link's name, as getopt_long allows.
mode= exclusive= links=()
while [ \$# -gt 0 ]; do
  case \$1 in
    -a) mode=set ;;
    -d) mode=revert ;;
    -x) exclusive=1 ;;
    -p | -f) ;;
    -m) shift ;;
    -*) echo "Switch \$1 not supported." >&2; exit 1 ;;
    *) links+=("\$1") ;;
  esac
  shift
done
[ \${#links[@]} -eq 1 ] || { echo "Expected interface name as argument." >&2; exit 1; }
link=\${links[0]}
case \$mode in
  set)
    [ -e "/sys/class/net/\$link" ] || { echo "Unknown interface '\$link'" >&2; exit 1; }
    input=\$(cat)
    dns=\$(sed -n 's/^[[:space:]]*nameserver[[:space:]]\{1,\}//p' <<<"\$input" | tr -s ' \n' '  ')
    domains=\$(sed -n 's/^[[:space:]]*\(search\|domain\)[[:space:]]\{1,\}//p' <<<"\$input" | tr '\n' ' ')
    [ -n "\$exclusive" ] && domains="\$domains~."
    [ -n "\$dns" ] || { echo "No DNS servers specified, refusing operation." >&2; exit 1; }
    printf 'dns: %s\ndomains: %s\n' "\${dns% }" "\${domains% }" >"$work/links/\$link" ;;
  # A link that is gone has lost its settings with it (-f: no complaint about it).
  revert) rm -f "$work/links/\$link" ;;
  *) echo "Expected either -a or -d on the command line." >&2; exit 1 ;;
esac
EOF
chmod 755 "$work/resolvconf"

ip netns add "$ns_cli"
ip -n "$ns_cli" link set lo up

# The helper with its own /run and /var/lib, and the stand-in where resolvconf is.
# shellcheck disable=SC2016  # the inner shell expands its own arguments
tunnel_cli_start "$work" ip netns exec "$ns_cli" /bin/sh -c \
  'mount --bind "$1" /run && mount --bind "$2" /var/lib && mount --bind "$3" "$4" && exec "$5"' sh \
  "$work/run" "$work/var-lib" "$work/resolvconf" "$resolvconf_path" "$helper"
_cli_answers=1
wait_until 20 _tunnel_cli_answered || fail "the helper did not start"

client_key=$(wg genkey)
client_pub=$(printf %s "$client_key" | wg pubkey)
server_pub=$(wg genkey | wg pubkey)
for kill_switch in false true; do
  call "{\"method\":\"establishTunnel\",\"arguments\":{\"privateKey\":\"$client_key\",\"publicKey\":\"$client_pub\",\"serverPublicKey\":\"$server_pub\",\"endpoint\":\"192.0.2.1:51820\",\"allowedIps\":\"0.0.0.0/0\",\"dns\":\"198.51.100.53, fd51::53\",\"address\":\"198.51.100.2/32\",\"killSwitch\":$kill_switch}}"
  [ "$reply" = '{"ok":null}' ] || fail "establishTunnel (killSwitch $kill_switch) answered $reply"
  [ -f "$work/links/Quillmere" ] || fail "no DNS set on the tunnel's link (killSwitch $kill_switch)"
  expected=$(printf 'dns: 198.51.100.53 fd51::53\ndomains: ~.')
  [ "$(cat "$work/links/Quillmere")" = "$expected" ] ||
    fail "the tunnel's link holds: $(cat "$work/links/Quillmere")"
  [ "$(find "$work/links" -type f | wc -l)" -eq 1 ] || fail "another link was changed"
  call '{"method":"tearDownTunnel"}'
  [ "$reply" = '{"ok":null}' ] || fail "tearDownTunnel answered $reply"
  [ ! -e "$work/links/Quillmere" ] || fail "the tunnel's link kept its DNS after the teardown"
done
tunnel_cli_finish || fail "the helper's exit status $?"
grep -qF "$client_key" "$work/cli.err" "$work/answers" && fail "private key logged"
echo "PASS: under resolved's rules the tunnel's link takes every lookup while up, with the switch off and on"
