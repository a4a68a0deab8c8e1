#!/usr/bin/env bash
# "Always require VPN" at boot: the package's systemd unit runs quillmere-lockdown-boot, which
# raises the block from the helper's record alone. Here the unit's command runs as the unit runs
# it, in a network and mount namespace of its own (its own /var/lib, the record planted there),
# and `nft list table inet quillmere` in that namespace shows what it did.
#
# What this does not prove: that systemd orders the unit before the network on a real boot
# (the unit's ordering lines are checked, not run), or what the block lets through on a wire
# (the leak test's lockdown states do that through the helper, which writes the same table).
#
#   lockdown_boot_test.sh BOOT_PROGRAM UNIT_FILE
set -euo pipefail
boot=$(readlink -f "$1")
unit=$(readlink -f "$2")
[ "$(id -u)" -eq 0 ] || { echo "needs root"; exit 1; }
for tool in unshare nft mount; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done
fail() { echo "FAIL: $*"; exit 1; }

# The unit: the installed boot program alone, no arguments, before the network, only when the
# record is there.
grep -qx 'ExecStart=/usr/libexec/quillmere/quillmere-lockdown-boot' "$unit" ||
  fail "the unit does not run the boot program alone: $(grep '^ExecStart' "$unit")"
grep -qx 'Before=network-pre.target shutdown.target' "$unit" || fail "the unit is not before the network"
grep -qx 'Wants=network-pre.target' "$unit" || fail "the unit does not pull in network-pre.target"
grep -qx 'ConditionPathExists=/var/lib/Quillmere/lockdown' "$unit" || fail "the unit runs without a record"
grep -qx 'DefaultDependencies=no' "$unit" || fail "the unit waits for the default dependencies"

readonly record='lockdown on
uid 1000
backend api.quillmere.example 443
address 192.0.2.7
address 2001:db8::7
'

# One boot: a fresh namespace, the record planted as given (mode, owner), the boot program run.
# Prints its exit code, then the table (or "no table").
boot_with() {
  local mode=$1 owner=$2 text=$3
  shift 3
  # shellcheck disable=SC2016  # the inner shell expands its own arguments
  unshare --net --mount --propagation private bash -c '
    set -u
    mount -t tmpfs -o mode=0755 tmpfs /var/lib
    install -d -m 700 /var/lib/Quillmere
    if [ -n "$3" ]; then
      printf %s "$3" >/var/lib/Quillmere/lockdown
      chmod "$1" /var/lib/Quillmere/lockdown
      chown "$2" /var/lib/Quillmere/lockdown
    fi
    ip link set lo up
    shift 3
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@" 2>/dev/null
    echo "exit $?"
    nft list table inet quillmere 2>/dev/null || echo "no table"
  ' sh "$mode" "$owner" "$text" "$boot" "$@"
}

out=$(boot_with 600 root "$record")
grep -qx 'exit 0' <<<"$out" || fail "a good record: $out"
for rule in 'type filter hook output priority filter; policy drop;' \
  'oifname "lo" accept' \
  'meta skuid 1000 ip daddr 192.0.2.7 tcp dport 443 accept' \
  'meta skuid 1000 ip6 daddr 2001:db8::7 tcp dport 443 accept' \
  'ip saddr 192.0.2.7 tcp sport 443 ct state established,related accept' \
  'type filter hook forward priority filter; policy drop;' \
  'reject with icmpx admin-prohibited'; do
  grep -qF -- "$rule" <<<"$out" || fail "the block lacks \"$rule\": $out"
done
# Only the record's own: no lookup is let out (no resolver was read), nothing else accepted.
accepts=$(grep -c 'accept$' <<<"$out")
[ "$accepts" -eq 12 ] || fail "the block accepts $accepts rules, not 12: $out"
! grep -q 'dport 53' <<<"$out" || fail "the boot block lets name lookups out: $out"
echo "a good record (0600): the block, $(grep -c . <<<"$out") lines"

out=$(boot_with 644 root "$record")
grep -qx 'exit 0' <<<"$out" || fail "a record readable by all (0644): $out"

# Records the boot must not trust, and none at all: no block.
refuse() {
  local name=$1
  shift
  out=$(boot_with "$@")
  grep -qx 'no table' <<<"$out" || fail "$name: a block was raised: $out"
  grep -qx 'exit 0' <<<"$out" && fail "$name: the boot program said it raised the block"
  echo "$name: no block ($(head -1 <<<"$out"))"
}
refuse "a group-writable record" 660 root "$record"
refuse "a world-writable record" 602 root "$record"
refuse "another user's record" 600 nobody "$record"
refuse "a damaged record" 600 root "lockdown on
uid 1000
backend api.quillmere.example 443
address 192.0.2.7; flush ruleset
"
refuse "lockdown off" 600 root "lockdown off
"
refuse "no record" 600 root ""
refuse "an argument" 600 root "$record" --anything
echo "PASS: the boot block from the record alone"
