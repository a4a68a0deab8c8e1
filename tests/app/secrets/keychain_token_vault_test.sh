#!/usr/bin/env bash
# The refresh-token vault against a real Secret Service: gnome-keyring-daemon on a private
# session bus, unlocked with a test password and then locked, and a bus with no Secret Service
# at all. The bus activates nothing, so "missing" really is missing. Nothing may land in a file.
set -euo pipefail

probe=$1
command -v gnome-keyring-daemon >/dev/null || { echo "gnome-keyring-daemon is not installed"; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A bus of its own, with no service folders to start anything from.
start_bus() {  # NAME
  local dir=$work/$1
  mkdir -p "$dir/bus" "$dir/home" "$dir/data" "$dir/config" "$dir/run"
  chmod 700 "$dir/run"
  cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$dir/bus/socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  local address
  address=$(dbus-daemon --config-file="$dir/bus.conf" --fork --print-address=1 --print-pid=3 \
    3>"$dir/bus.pid")
  pids+=("$(cat "$dir/bus.pid")")
  export DBUS_SESSION_BUS_ADDRESS=$address HOME=$dir/home XDG_DATA_HOME=$dir/data
  export XDG_CONFIG_HOME=$dir/config XDG_RUNTIME_DIR=$dir/run
  unset XDG_CURRENT_DESKTOP DESKTOP_SESSION
}

start_keyring() {  # NAME
  printf 'quillmere-test-password\n' |
    gnome-keyring-daemon --unlock --components=secrets --foreground \
      >"$work/$1/keyring.log" 2>&1 &
  pids+=("$!")
  for _ in $(seq 50); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
      grep -q 'boolean true' && return 0
    sleep 0.1
  done
  echo "gnome-keyring-daemon did not take the Secret Service name"
  cat "$work/$1/keyring.log"
  exit 1
}

expect() {  # WHAT EXPECTED-PREFIX VERB [TOKEN]
  local what=$1 want=$2 got
  shift 2
  got=$(timeout 30 "$probe" "$@" 2>&1) || true
  case "$got" in
    "$want"*) echo "ok: $what: $got" ;;
    *) fail "$what: wanted '$want...', got '$got'" ;;
  esac
}

no_file_holds() {  # NAME TOKEN
  if grep -rqs -- "$2" "$work/$1/home" "$work/$1/config" "$work/$1/run"; then
    fail "$1: the token was written to a file"
  fi
}

# No Secret Service on the bus.
start_bus missing
expect "missing: read" "unavailable" read
expect "missing: write" "unavailable" write tok-missing-1
no_file_holds missing tok-missing-1

# Unlocked with the test password.
start_bus unlocked
start_keyring unlocked
expect "unlocked: nothing kept yet" "notFound" read
expect "unlocked: write" "ok" write tok-unlocked-1
expect "unlocked: read back" "ok tok-unlocked-1" read
expect "unlocked: a later token replaces it" "ok" write tok-unlocked-2
expect "unlocked: read the later one" "ok tok-unlocked-2" read
expect "unlocked: erase" "ok" erase
expect "unlocked: gone" "notFound" read
expect "unlocked: erase of nothing" "ok" erase
no_file_holds unlocked tok-unlocked-2

# Locked after a token was kept: it reads as unavailable, not as nothing kept.
start_bus locked
start_keyring locked
expect "locked: write while unlocked" "ok" write tok-locked-1
dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
  org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login \
  >/dev/null
expect "locked: read" "unavailable" read
expect "locked: write" "unavailable" write tok-locked-2
no_file_holds locked tok-locked-2

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all secret-store cases passed"
