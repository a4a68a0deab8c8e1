#!/usr/bin/env bash
# Sets up the machine, builds the client, starts the reference backend on loopback with its
# demo account and server catalogue, and runs tolvek_app against it. Closing the window ends
# the backend too. Run it as root (sudo): tolvek_app itself runs as the user who ran sudo (or,
# when root ran it directly, as a throwaway user made for the run), and only its tunnel helper
# runs as root, started through pkexec and a polkit action installed for the run.
#
#   bash scripts/run.sh [--stand-in-tools | --mode real|fake]
#
# Modes say how the tunnel is brought up:
#   real  a real WireGuard tunnel to a demo VPN server, inside a private world of network
#         namespaces (scripts/demo-world.sh); the machine's own network is not touched.
#         The default when running as root where network namespaces are allowed.
#   fake  the stand-in WireGuard tools (tools/fakewg): no network is touched. The default
#         otherwise; --stand-in-tools picks it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/linux
demo=$build/demo
args=("$@")

mode=auto
while [ $# -gt 0 ]; do
  case "$1" in
    --mode) mode=${2:-}; shift 2 ;;
    --mode=*) mode=${1#--mode=}; shift ;;
    --stand-in-tools) mode=fake; shift ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown argument: $1" >&2; exit 2 ;;
  esac
done

# Each mode: a check before building, its build targets, its set-up before the backend
# starts (environment for tolvek_app, how the backend and tolvek_app are started; may start
# helpers that the exit trap stops), and its clean-up.
backend_launch=("$build/tools/devbackend/quillmere-devbackend")
app_launch=()
# The environment root gives the stand-in helper (fake mode); empty for the real tools.
helper_env=()

mode_fake_check() { :; }
mode_fake_cleanup() { :; }
mode_fake_targets() { echo fakewg; }
mode_fake_prepare() {
  local fake_state=$demo/fakewg-state
  # The stand-in tools keep their state only in a folder of root's alone.
  rm -rf "$fake_state"
  install -d -m 700 "$fake_state"
  # Root picks the stand-in tools for the helper it lets the user start; nothing of the user's
  # environment reaches the helper.
  helper_env=(QUILLMERE_WG_TOOLS_DIR="$build/tools/fakewg/bin" QUILLMERE_WG_SKIP_SYSTEM_DIRS=1
              QUILLMERE_FAKEWG_STATE="$fake_state")
  # The stand-in tunnel carries no traffic; make its counters move so the dashboard does.
  (
    received=0 sent=0
    while sleep 1; do
      received=$((received + 180000 + RANDOM * 4)) sent=$((sent + 42000 + RANDOM))
      echo "$received $sent" > "$fake_state/counters.new"
      mv "$fake_state/counters.new" "$fake_state/counters"
    done
  ) &
  helpers+=($!)
  echo "run.sh: the tunnel runs on the stand-in WireGuard tools (tools/fakewg); no traffic is routed"
}

world=(bash "$root/scripts/demo-world.sh")
# Why the real tunnel cannot run here; nothing when it can. tolvek_app runs in a network
# namespace of its own, where only a display on a local socket can be reached.
real_mode_blocker() {
  "${world[@]}" check || return 0
  # A loaded X server can be slow to take one more client: a few tries before saying no.
  local try
  for try in 1 2 3; do
    unshare --net xdpyinfo >/dev/null 2>&1 && return 0
    [ "$try" -lt 3 ] && sleep 1
  done
  echo "the display $DISPLAY cannot be reached from a network namespace (not a local display)"
}
mode_real_check() {
  local reason
  reason=$(real_mode_blocker)
  [ -z "$reason" ] || { echo "run.sh: no real tunnel here: $reason" >&2; exit 1; }
}
mode_real_targets() { :; }
mode_real_prepare() {
  "${world[@]}" up
  world_up=1
  backend_launch=("${world[@]}" backend "${backend_launch[@]}")
  app_launch=("${world[@]}" client)
  echo "run.sh: real WireGuard tunnel to a demo VPN server in network namespace qmdemo-server;"
  echo "run.sh: tolvek_app and the backend run in qmdemo-client, so your machine's routes, DNS"
  echo "run.sh: and firewall stay as they are. Send your own traffic through the tunnel with:"
  echo "run.sh:   sudo ip netns exec qmdemo-client ping 10.8.0.1"
}
world_up=
mode_real_cleanup() { [ -z "$world_up" ] || "${world[@]}" down; }

case "$mode" in
  auto|real|fake) ;;
  *) echo "run.sh: unknown mode \"$mode\" (known: real, fake)" >&2; exit 2 ;;
esac

# tolvek_app runs as another user, who must get into the build (not so inside /root), and the
# stand-in tools must sit where only root can change them: otherwise the run is from a copy.
source scripts/open-checkout.bash
qm_open_checkout "$root" scripts/run.sh "${args[@]}"

if [ "$(id -u)" -ne 0 ]; then
  echo "run.sh: run it as root (sudo bash scripts/run.sh): it installs the tunnel helper's polkit action for the run; the client itself then runs as you" >&2
  exit 1
fi

if [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: no display: DISPLAY is not set (from a desktop session run: sudo env DISPLAY=\"\$DISPLAY\" XAUTHORITY=\"\${XAUTHORITY:-\$HOME/.Xauthority}\" bash scripts/run.sh)" >&2
  exit 1
fi

bash scripts/setup.sh

# Fail now, not after minutes of building, when the X server cannot be reached.
if ! xdpyinfo >/dev/null 2>&1; then
  echo "run.sh: no display: cannot open display \"$DISPLAY\" (XAUTHORITY=${XAUTHORITY:-unset}); from a desktop session run: sudo env DISPLAY=\"\$DISPLAY\" XAUTHORITY=\"\${XAUTHORITY:-\$HOME/.Xauthority}\" bash scripts/run.sh" >&2
  exit 1
fi
# A chosen mode is checked; auto checks once while choosing.
if [ "$mode" = auto ]; then
  reason=$(real_mode_blocker)
  if [ -z "$reason" ]; then
    mode=real
  else
    mode=fake
    echo "run.sh: using the stand-in WireGuard tools: the real tunnel demo cannot run here ($reason)"
  fi
else
  "mode_${mode}_check"
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset linux
fi
# shellcheck disable=SC2046
cmake --build "$build" --target tolvek_app quillmere_app_module quillmere_tunnel_helper \
  quillmere-devbackend $("mode_${mode}_targets")

source "$root/scripts/polkit-session.bash"
source "$root/scripts/wait-until.bash"
helpers=()
backend_pid=
made_user=
cleanup() {
  for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "$backend_pid" ]; then
    kill "$backend_pid" 2>/dev/null || true
    wait "$backend_pid" 2>/dev/null || true
  fi
  "mode_${mode}_cleanup"
  polkit_session_down
  [ -z "$made_user" ] || qm_user_remove "$made_user"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$demo"
"mode_${mode}_prepare"
backend_log=$demo/devbackend.log
backend_ready=$demo/devbackend.ready
rm -f "$backend_ready"
"${backend_launch[@]}" --state "$demo/devbackend-state" --port 0 --ready-file "$backend_ready" \
  >"$backend_log" 2>&1 &
backend_pid=$!
backend_settled() { [ -s "$backend_ready" ] || ! kill -0 "$backend_pid" 2>/dev/null; }
wait_until 10 backend_settled || true
if [ ! -s "$backend_ready" ]; then
  if kill -0 "$backend_pid" 2>/dev/null; then
    echo "run.sh: the reference backend did not report its address (log: $backend_log)" >&2
  else
    echo "run.sh: the reference backend did not start:" >&2
    cat "$backend_log" >&2
  fi
  exit 1
fi
url=$(head -n 1 "$backend_ready")

# The desktop user who ran sudo, or a throwaway user for this run when root ran it directly.
if [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  gui_user=$SUDO_USER
  gui_home=$(getent passwd "$gui_user" | cut -d: -f6)
else
  gui_user=quillmere-demo
  gui_home=$(qm_user_make "$gui_user")
  made_user=$gui_user
  # Our X cookie, as a file of the throwaway user's.
  xauth extract "$gui_home/.Xauthority" "$DISPLAY" 2>/dev/null || true
  [ -f "$gui_home/.Xauthority" ] && chown "$gui_user:" "$gui_home/.Xauthority"
  export XAUTHORITY=$gui_home/.Xauthority
  # Closing the window ends this run, as for the tests' users.
  qm_user_closes_to_quit "$gui_user" "$gui_home"
fi
QM_HELPER_ENV=("${helper_env[@]}")
polkit_session_up "$build/quillmere-tunnel-helper" "$gui_user"
install -m 644 "$demo/devbackend-state/ca.pem" "$QM_ROOT_DIR/ca.pem"
echo "run.sh: reference backend at $url (log: $backend_log)"
echo "run.sh: tolvek_app runs as $gui_user; its tunnel helper runs as root through pkexec"
echo "run.sh: sign in as demo@quillmere.test with the password quillmere-demo"

qm_as_user "$gui_user" "$gui_home"
# The client has a session of its own, away from this terminal: a Ctrl-C here closes its
# window (SIGTERM), as the window's own close would.
"${app_launch[@]}" "${QM_AS_USER[@]}" QUILLMERE_API_BASE_URL="$url" \
  QUILLMERE_EXTRA_CA_FILE="$QM_ROOT_DIR/ca.pem" QUILLMERE_TUNNEL_HELPER="$QM_HELPER" \
  "$build/tolvek_app" &
app_pid=$!
trap 'kill -TERM "$app_pid" 2>/dev/null || true' INT TERM
while kill -0 "$app_pid" 2>/dev/null; do wait "$app_pid" || true; done
