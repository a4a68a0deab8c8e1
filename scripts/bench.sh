#!/usr/bin/env bash
# Measures the client as a user runs it and prints one table: each measure's median and range
# over several runs, its goal, and for the connect measure the bare `wg-quick up` of the same
# configuration in the same world. Figures are reported, never asserted: the script fails only
# when it cannot run at all or measured no figure of tolvek_app.
#
#   bash scripts/bench.sh            full run; writes docs/benchmarks.md (as root; the soak's
#                                    500 cycles take about 25 minutes, QUILLMERE_BENCH_SOAK_CYCLES
#                                    sets fewer)
#   bash scripts/bench.sh --short    few, short runs on the built build/linux tree; writes
#                                    build/linux/bench/benchmarks.md (the test command's check)
#
# This script builds the programs and prepares the machine: a private X server, a throwaway
# user for the GUI with a polkit rule for its tunnel helper, and a demo world
# (scripts/demo-world.sh). The measuring is done by quillmere-bench (tools/bench): it starts
# the reference backend with a 5,000-server catalogue and the real tolvek_app as that user,
# presses controls where the program's accessibility tree puts them (through its opt-in probe,
# QUILLMERE_BENCH_PROBE=1, app/probe/bench_probe.h), and reads CPU and memory from /proc.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/linux

short=
case "${1:-}" in
  --short) short=1 ;;
  "") ;;
  -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "bench: unknown argument: $1" >&2; exit 2 ;;
esac
# The GUI's user must get into the build: a checkout it cannot enter is measured from a copy,
# and the full run's document goes back to the checkout.
source scripts/open-checkout.bash
qm_open_checkout "$root" scripts/bench.sh "$@"
bench_args=(--out "${QM_CHECKOUT_ORIGIN:-$root}/docs/benchmarks.md")
if [ -n "$short" ]; then
  bench_args=(--short --out "$build/bench/benchmarks.md")
elif [ -n "${QUILLMERE_BENCH_SOAK_CYCLES:-}" ]; then
  bench_args+=(--soak-cycles "$QUILLMERE_BENCH_SOAK_CYCLES")
fi
say() { echo "bench: $*" >&2; }
die() { say "$*"; exit 1; }

world=(bash "$root/scripts/demo-world.sh" --name qmbench)
reason=$("${world[@]}" check || true)
[ -z "$reason" ] || die "needs a machine that allows the demo world: $reason"
for tool in Xvfb xdotool xdpyinfo; do
  command -v "$tool" >/dev/null || die "missing $tool (bash scripts/setup.sh installs it)"
done

# The linux preset is RelWithDebInfo (-O2 -g): the optimised build the client ships from.
targets=(quillmere-bench tolvek_app quillmere_app_module quillmere_tunnel_helper quillmere-devbackend
         x_window_probe quillmere_orb_paint_bench quillmere_bare_window)
if [ -z "$short" ] || [ ! -f "$build/CMakeCache.txt" ]; then
  [ -n "${QUILLMERE_BENCH_NO_SETUP:-}" ] || bash scripts/setup.sh >&2
  cmake --preset linux >&2 || die "cannot configure build/linux"
fi
cmake --build "$build" --target "${targets[@]}" >&2 || die "cannot build ${targets[*]}"

source "$root/scripts/private-xvfb.bash"
source "$root/scripts/polkit-session.bash"
# The client runs as a user, as a person runs it; its tunnel helper as root through pkexec.
gui_user=qmbench$$
work=$(mktemp -d)
chmod 700 "$work"
cleanup() {
  set +e
  # For a closer look: the captured output and samples (never the configuration) to a folder.
  if [ -n "${QUILLMERE_BENCH_KEEP:-}" ]; then
    mkdir -p "$QUILLMERE_BENCH_KEEP"
    cp "$work"/*.log "$work"/*.txt "$work"/*.png "$QUILLMERE_BENCH_KEEP" 2>/dev/null
  fi
  "${world[@]}" down
  private_xvfb_stop
  polkit_session_down
  qm_user_remove "$gui_user"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

private_xvfb_start "$work/x" 1600x900x24 || die "no private X server"
gui_home=$(qm_user_make "$gui_user")
install -m 600 -o "$gui_user" "$XAUTHORITY" "$gui_home/.Xauthority"
qm_user_closes_to_quit "$gui_user" "$gui_home"
polkit_session_up "$build/quillmere-tunnel-helper" "$gui_user" || die "no polkit session for the helper"
"${world[@]}" up 2>"$work/world.log" || die "world up: $(cat "$work/world.log")"
qm_as_user "$gui_user" "$gui_home"

# Runs its arguments (VAR=value... PROGRAM) as the GUI's user in the client namespace. The
# namespace's wrapper forks the program, so that its process starts with the program itself
# (start-up counts from there); its input stays the bench's pipe, which an asynchronous list
# would otherwise lose to /dev/null.
launcher=$work/run-as-gui-user
{
  echo '#!/bin/bash'
  printf 'exec'
  printf ' %q' "${world[@]}" client /bin/sh -c '"$@" <&3 3<&- & wait $!' sh "${QM_AS_USER[@]}" \
    DISPLAY="$DISPLAY" XAUTHORITY="$gui_home/.Xauthority"
  printf ' "$@" 3<&0\n'
} >"$launcher"
chmod 700 "$launcher"

"$build/tools/bench/quillmere-bench" "${bench_args[@]}" --build "$build" --work "$work" \
  --world "$root/scripts/demo-world.sh" --world-name qmbench --launcher "$launcher" \
  --gui-user "$gui_user" --gui-home "$gui_home" --helper "$QM_HELPER"
