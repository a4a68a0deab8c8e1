# Sourced by tests: a D-Bus daemon of the test's own run as a system bus (with a configuration
# of its own; the machine's bus is left alone), and the logind stand-in on it
# (tests/host/linux/logind_stand_in.cpp). Each returns 1, saying why, when it cannot.
#
#   private_system_bus_start DIR [USER...]  listens on DIR/socket (DIR made 0755): root and
#                                           these users may connect, only root may own a name;
#                                           sets private_system_bus_address
#   private_system_bus_stop
#   logind_stand_in_start BINARY            the stand-in on that bus, with its commands going
#                                           to fd 7 and its answers coming on fd 8; returns
#                                           once it owns logind's name
#   logind_stand_in_say COMMAND             one command; "sleep" and "resume" return once the
#                                           bus has taken the signal
#   logind_stand_in_stop
private_system_bus_pid=
private_system_bus_dir=
private_system_bus_address=
logind_stand_in_pid=

private_system_bus_start() {
  local dir=$1 user users=''
  shift
  for user in "$@"; do users+="    <allow user=\"$user\"/>"$'\n'; done
  install -d -m 755 "$dir"
  private_system_bus_dir=$dir
  cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="root"/>
$users    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
  <policy user="root">
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  dbus-daemon --config-file="$dir/bus.conf" --nofork --print-address=3 3>"$dir/address" \
    2>"$dir/bus.log" &
  private_system_bus_pid=$!
  for _ in $(seq 100); do [ -s "$dir/address" ] && break; sleep 0.05; done
  if [ ! -s "$dir/address" ]; then
    echo "private-system-bus: dbus-daemon did not start: $(cat "$dir/bus.log")" >&2
    return 1
  fi
  private_system_bus_address=unix:path=$dir/socket
}

private_system_bus_stop() {
  logind_stand_in_stop
  [ -z "$private_system_bus_pid" ] && return 0
  kill "$private_system_bus_pid" 2>/dev/null
  wait "$private_system_bus_pid" 2>/dev/null
  private_system_bus_pid=
}

logind_stand_in_start() {
  local dir=$private_system_bus_dir line
  rm -f "$dir/logind.in" "$dir/logind.out"
  mkfifo "$dir/logind.in" "$dir/logind.out"
  "$1" "$private_system_bus_address" <"$dir/logind.in" >"$dir/logind.out" 2>"$dir/logind.err" &
  logind_stand_in_pid=$!
  exec 7>"$dir/logind.in" 8<"$dir/logind.out"
  if ! read -r -t 10 line <&8 || [ "$line" != ready ]; then
    echo "private-system-bus: the logind stand-in did not start: ${line:-} $(cat "$dir/logind.err")" >&2
    return 1
  fi
}

logind_stand_in_say() {
  local line
  echo "$1" >&7
  case $1 in sleep | resume) ;; *) return 0 ;; esac
  if ! read -r -t 10 line <&8 || [ "$line" != sent ]; then
    echo "private-system-bus: the logind stand-in did not send $1: ${line:-} $(cat "$private_system_bus_dir/logind.err")" >&2
    return 1
  fi
}

logind_stand_in_stop() {
  [ -z "$logind_stand_in_pid" ] && return 0
  { exec 7>&- 8<&-; } 2>/dev/null
  wait "$logind_stand_in_pid" 2>/dev/null
  logind_stand_in_pid=
}
