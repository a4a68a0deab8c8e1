# Sourced: an X server that only we can use, for tests and benchmarks that open windows.
#
#   private_xvfb_start DIR [GEOMETRY]  starts Xvfb on a display it picks itself (-displayfd),
#                                      without TCP, requiring a fresh cookie that is kept in DIR
#                                      (made 0700); checks that the display's socket is held by
#                                      this very Xvfb (not another user's server that happened
#                                      to take the number), then exports DISPLAY and XAUTHORITY
#   private_xvfb_stop
private_xvfb_pid=

private_xvfb_start() {
  local dir=$1 geometry=${2:-1920x1080x24} cookie number
  install -d -m 700 "$dir"
  cookie=$(mcookie)
  # The server takes every cookie in its file, whatever display the entry names.
  (umask 077 && : >"$dir/server.auth" && xauth -q -f "$dir/server.auth" add :0 . "$cookie")
  Xvfb -displayfd 3 -auth "$dir/server.auth" -nolisten tcp -screen 0 "$geometry" \
    3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  private_xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
  number=$(head -n 1 "$dir/display")
  if [ -z "$number" ]; then
    echo "private-xvfb: Xvfb did not start: $(tail -n 3 "$dir/xvfb.log")" >&2
    return 1
  fi
  if ! private_xvfb_serves "$number" "$private_xvfb_pid"; then
    echo "private-xvfb: display :$number is not served by our Xvfb (pid $private_xvfb_pid)" >&2
    return 1
  fi
  (umask 077 && : >"$dir/client.auth" && xauth -q -f "$dir/client.auth" add ":$number" . "$cookie")
  export DISPLAY=:$number XAUTHORITY=$dir/client.auth
  xdpyinfo >/dev/null 2>&1 || { echo "private-xvfb: cannot open $DISPLAY with our cookie" >&2; return 1; }
}

# Whether display NUMBER's socket is held by process PID.
private_xvfb_serves() {  # NUMBER PID
  ss -xlpn 2>/dev/null | grep -F "/tmp/.X11-unix/X$1 " | grep -qF "pid=$2,"
}

private_xvfb_stop() {
  [ -n "$private_xvfb_pid" ] || return 0
  kill "$private_xvfb_pid" 2>/dev/null
  wait "$private_xvfb_pid" 2>/dev/null
  private_xvfb_pid=
  return 0
}
