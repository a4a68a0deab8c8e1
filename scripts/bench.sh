#!/usr/bin/env bash
# Measures the client as a user runs it and prints one table: each measure's median and range
# over several runs, its goal, and for the connect measure the bare `wg-quick up` of the same
# configuration in the same world. Figures are reported, never asserted: the script fails only
# when it cannot run at all.
#
#   bash scripts/bench.sh            full run; writes docs/benchmarks.md (as root; the soak's
#                                    500 cycles take about 25 minutes, QUILLMERE_BENCH_SOAK_CYCLES
#                                    sets fewer)
#   bash scripts/bench.sh --short    few, short runs on the built build/linux tree; writes
#                                    build/linux/bench/benchmarks.md (the test command's check)
#
# The real tolvek_app and data/app.so run under Xvfb in the client namespace of a demo world
# (scripts/demo-world.sh), against the reference backend with a 5,000-server catalogue, and
# are driven from outside with xdotool. Timings from inside the program come from its opt-in
# probe (QUILLMERE_BENCH_PROBE=1, app/ui/bench_probe.h); CPU and memory come from /proc.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/linux

short=
case "${1:-}" in
  --short) short=1 ;;
  "") ;;
  -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "bench: unknown argument: $1" >&2; exit 2 ;;
esac

if [ -n "$short" ]; then
  startups=3 cpu_seconds=5 settle_seconds=10 connects=2 searches=5 ticks=3 soak_cycles=5 orb_frames=60
  out=$build/bench/benchmarks.md
else
  startups=7 cpu_seconds=30 settle_seconds=60 connects=5 searches=20 ticks=10 orb_frames=600
  soak_cycles=${QUILLMERE_BENCH_SOAK_CYCLES:-500}
  out=$root/docs/benchmarks.md
fi
readonly servers=5000
say() { echo "bench: $*" >&2; }
die() { say "$*"; exit 1; }

# ---- what it needs ------------------------------------------------------------------------

world=(bash "$root/scripts/demo-world.sh" --name qmbench)
reason=$("${world[@]}" check || true)
[ -z "$reason" ] || die "needs a machine that allows the demo world: $reason"
for tool in Xvfb xdotool xdpyinfo jq awk; do
  command -v "$tool" >/dev/null || die "missing $tool (bash scripts/setup.sh installs it)"
done

# The linux preset is RelWithDebInfo (-O2 -g): the optimised build the client ships from.
targets=(tolvek_app quillmere_app_module quillmere_tunnel_helper quillmere-devbackend x_window_probe
         quillmere_orb_paint_bench quillmere_bare_window)
if [ -z "$short" ] || [ ! -f "$build/CMakeCache.txt" ]; then
  [ -n "${QUILLMERE_BENCH_NO_SETUP:-}" ] || bash scripts/setup.sh >&2
  cmake --preset linux >&2 || die "cannot configure build/linux"
fi
cmake --build "$build" --target "${targets[@]}" >&2 || die "cannot build ${targets[*]}"
app=$build/tolvek_app
backend_bin=$build/tools/devbackend/quillmere-devbackend
probe=$build/tests/e2e/blackbox/x_window_probe

source "$root/scripts/private-xvfb.bash"
source "$root/scripts/polkit-session.bash"
# The client runs as a user, as a person runs it; its tunnel helper as root through pkexec.
gui_user=qmbench$$
work=$(mktemp -d)
chmod 700 "$work"
app_pid=
launcher_pid=
backend_pid=
cleanup() {
  set +e
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
  [ -n "$launcher_pid" ] && wait "$launcher_pid" 2>/dev/null
  [ -n "$backend_pid" ] && kill "$backend_pid" 2>/dev/null && wait "$backend_pid" 2>/dev/null
  # For a closer look: the captured output and samples (never the configuration) to a folder.
  if [ -n "${QUILLMERE_BENCH_KEEP:-}" ]; then
    mkdir -p "$QUILLMERE_BENCH_KEEP"
    cp -r "$work"/*.log "$work"/*.err "$work"/*.txt "$work"/*.png "$work/samples" \
      "$QUILLMERE_BENCH_KEEP" 2>/dev/null
  fi
  "${world[@]}" down
  private_xvfb_stop
  polkit_session_down
  qm_user_remove "$gui_user"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- figures ------------------------------------------------------------------------------

# Each measure collects its samples in $work/samples/NAME, one number a line.
mkdir -p "$work/samples"
sample() { printf '%s\n' "$2" >>"$work/samples/$1"; }
# "median|min|max|count" of a measure, or nothing without samples.
summary() {
  local file=$work/samples/$1
  [ -s "$file" ] || return 0
  sort -g "$file" | awk '{v[NR] = $1} END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%g|%g|%g|%d\n", m, v[1], v[NR], NR }'
}
now_ms() { local t=${EPOCHREALTIME/./}; printf '%d.%d' $((t / 1000)) $((t % 1000 / 100)); }

clock_ticks=$(getconf CLK_TCK)
# utime+stime and cutime+cstime (reaped children) of a process, in clock ticks.
cpu_own() { awk '{sub(/.*\) /, ""); print $12 + $13}' "/proc/$1/stat"; }
cpu_children() { awk '{sub(/.*\) /, ""); print $14 + $15}' "/proc/$1/stat"; }
# The tunnel helper's own time and its tools' (wg), in clock ticks: it is the program's child.
helper_of() { pgrep -P "$1" -f -x "$QM_HELPER" | head -n 1; }
cpu_helper() { local h; h=$(helper_of "$1"); [ -n "$h" ] && echo $(($(cpu_own "$h") + $(cpu_children "$h"))); }
rss_mb() { awk '/^VmRSS:/ {printf "%.1f", $2 / 1024}' "/proc/$1/status"; }
pss_mb() { awk '/^Pss:/ {printf "%.1f", $2 / 1024}' "/proc/$1/smaps_rollup"; }
# Per cent of one core over SECONDS from two tick counts.
per_cent() { awk -v a="$1" -v b="$2" -v s="$3" -v hz="$clock_ticks" \
  'BEGIN {printf "%.2f", (b - a) * 100 / hz / s}'; }

# Prefixes each line with the wall clock in ms, as it arrives.
stamp() {
  local line t
  while IFS= read -r line; do
    t=${EPOCHREALTIME/./}
    printf '%d.%d %s\n' $((t / 1000)) $((t % 1000 / 100)) "$line"
  done
}

# ---- the world, the backend with 5,000 servers, the X server --------------------------------

# A catalogue of 5,000 servers in 50 countries, with loads spread over 0 to 100.
awk -v n="$servers" 'BEGIN {
  printf "{\"servers\": ["
  for (i = 1; i <= n; i++) {
    c = i % 50
    printf "%s{\"id\": \"bench-%d\", \"name\": \"Bench %d\", \"country\": \"Country %d\", ", \
      (i > 1 ? "," : ""), i, i, c
    printf "\"country_code\": \"%c%c\", \"city\": \"City %d\", \"load\": %d, \"host\": \"bench-%d.vpn.test\"}", \
      65 + c % 26, 65 + int(c / 26), i, (i * 37) % 101, i
  }
  print "]}" }' >"$work/servers.json"

private_xvfb_start "$work/x" 1600x900x24 || die "no private X server"
display=$DISPLAY
gui_home=$(qm_user_make "$gui_user")
install -m 600 -o "$gui_user" "$XAUTHORITY" "$gui_home/.Xauthority"
polkit_session_up "$build/quillmere-tunnel-helper" "$gui_user" || die "no polkit session for the helper"

"${world[@]}" up 2>"$work/world.log" || die "world up: $(cat "$work/world.log")"
state=$("${world[@]}" state-dir)
config=$("${world[@]}" config-file)
in_client() { "${world[@]}" client "$@"; }
"${world[@]}" backend "$backend_bin" --state "$state/backend" --port 8443 \
  --servers "$work/servers.json" >"$work/backend.out" 2> >(stamp >"$work/backend.err") &
backend_pid=$!
for _ in $(seq 200); do grep -q '^Listening on' "$work/backend.out" && break; sleep 0.1; done
grep -q '^Listening on https://127.0.0.1:8443' "$work/backend.out" || die "the backend did not start"
install -m 644 -o "$gui_user" "$state/backend/ca.pem" "$gui_home/ca.pem"
qm_as_user "$gui_user" "$gui_home"

# From here on a measure that fails leaves its row empty; the run goes on.
set +e

# ---- the program --------------------------------------------------------------------------

runs=0
window=
# start_app PROBE(0|1): tolvek_app in the client namespace; its output, stamped, in app.N.log.
# The namespace's wrapper forks the program, so that its process starts with tolvek_app itself
# (start-up counts from there) and app_pid is the program's own.
start_app() {
  runs=$((runs + 1))
  log=$work/app.$runs.log
  (cd "$(dirname "$app")" &&
    exec "${world[@]}" client /bin/sh -c '"$@" & wait $!' sh "${QM_AS_USER[@]}" \
      DISPLAY="$display" XAUTHORITY="$gui_home/.Xauthority" \
      QUILLMERE_BENCH_PROBE="$1" QUILLMERE_API_BASE_URL=https://127.0.0.1:8443 \
      QUILLMERE_EXTRA_CA_FILE="$gui_home/ca.pem" QUILLMERE_TUNNEL_HELPER="$QM_HELPER" \
      "$app") > >(stamp >"$log") 2>"$work/app.$runs.err" &
  launcher_pid=$!
  window=
  app_pid=
  for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name '^Quillmere$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$launcher_pid" 2>/dev/null || { say "tolvek_app ended at start"; return 1; }
    sleep 0.05
  done
  [ -n "$window" ] || { say "no window within 15 s"; return 1; }
  app_pid=$(xdotool getwindowpid "$window" 2>/dev/null)
  [ "$(cat "/proc/$app_pid/comm" 2>/dev/null)" = tolvek_app ] ||
    { say "cannot tell tolvek_app's process"; return 1; }
}
stop_app() {
  [ -n "$launcher_pid" ] || return 0
  [ -n "$window" ] && "$probe" close "$window" 2>/dev/null
  for _ in $(seq 300); do kill -0 "$launcher_pid" 2>/dev/null || break; sleep 0.05; done
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
  wait "$launcher_pid" 2>/dev/null || true
  app_pid='' launcher_pid=''
}
wait_line() {  # SECONDS PATTERN [FILE]: waits for a line of the program's output
  local deadline=$(($(date +%s) + $1))
  while [ "$(date +%s)" -le "$deadline" ]; do
    grep -q -- "$2" "${3:-$log}" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}
lines_of() { grep -c -- "$1" "${2:-$log}" 2>/dev/null || true; }
# The stamp of the N-th line matching PATTERN.
stamp_of() { grep -- "$2" "${3:-$log}" | sed -n "${1}p" | cut -d' ' -f1; }

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.15; }
# Positions in the 1280 x 720 window (no window manager, 96 dpi), as the black-box test has them.
readonly nav_x=120 nav_home_y=141 nav_servers_y=195 orb_x=608 orb_y=376
readonly first_row_x=700 first_row_y=207 search_x=650 search_y=128

sign_in() {
  sleep 1
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  # Nothing has the focus at first; Tab goes to the e-mail field, then to the password.
  xdotool key --window "$window" Tab
  xdotool type --delay 5 demo@quillmere.test
  xdotool key --window "$window" Tab
  xdotool type --delay 5 quillmere-demo
  xdotool key --window "$window" Return
  wait_line 20 'GET /servers' "$work/backend.err" || return 1
  sleep 2
}
pick_first_server() {
  click "$nav_x" "$nav_servers_y"
  sleep 2
  click "$first_row_x" "$first_row_y"
  click "$nav_x" "$nav_home_y"
  sleep 0.5
}
disconnects=0
connect() {  # sets pressed_ms, answered_ms (the backend's session answer) and connected_ms
  local before answers
  before=$(lines_of 'Connected. sessionId')
  answers=$(lines_of 'POST /sessions/connect' "$work/backend.err")
  pressed_ms=$(now_ms)
  click "$orb_x" "$orb_y"
  for _ in $(seq 600); do
    [ "$(lines_of 'Connected. sessionId')" -gt "$before" ] && break
    sleep 0.05
  done
  [ "$(lines_of 'Connected. sessionId')" -gt "$before" ] || return 1
  connected_ms=$(stamp_of $((before + 1)) 'Connected. sessionId')
  answered_ms=$(stamp_of $((answers + 1)) 'POST /sessions/connect' "$work/backend.err")
}
disconnect() {  # sets disconnected_ms: the backend's answer to the disconnect
  disconnects=$((disconnects + 1))
  click "$orb_x" "$orb_y"
  for _ in $(seq 600); do
    [ "$(lines_of 'POST /sessions/disconnect' "$work/backend.err")" -ge "$disconnects" ] && break
    sleep 0.05
  done
  [ "$(lines_of 'POST /sessions/disconnect' "$work/backend.err")" -ge "$disconnects" ] || return 1
  disconnected_ms=$(stamp_of "$disconnects" 'POST /sessions/disconnect' "$work/backend.err")
  sleep 0.4
}
# The longest busy stretch of the UI loop that ended between two wall-clock times.
longest_busy() {
  awk -v from="$1" -v to="$2" '/\[BenchProbe\] busy / {
    if ($NF >= from && $NF <= to + 50 && $4 > m) m = $4 } END {printf "%.1f", m + 0}' "$log"
}
tunnel_up() { in_client ip link show Quillmere >/dev/null 2>&1; }

# ---- 1. start-up --------------------------------------------------------------------------

say "start-up ($startups runs)"
for _ in $(seq "$startups"); do
  start_app 1 || continue
  if wait_line 15 'first frame'; then
    line=$(grep 'first frame' "$log" | head -n 1)
    sample startup "$(awk '{print $5}' <<<"$line")"
    sample startup_cpu "$(awk '{print $10}' <<<"$line")"
  fi
  stop_app
done

# ---- 2. memory and CPU at rest, disconnected and connected (probe off) ---------------------

say "memory and CPU at rest (${cpu_seconds} s windows, ${settle_seconds} s connected)"
rest_runs=$([ -n "$short" ] && echo 1 || echo 3)
for _ in $(seq "$rest_runs"); do
  start_app 0 || continue
  sign_in || { say "sign-in did not complete"; stop_app; continue; }
  sleep 2
  a=$(cpu_own "$app_pid")
  sleep "$cpu_seconds"
  sample cpu_idle "$(per_cent "$a" "$(cpu_own "$app_pid")" "$cpu_seconds")"
  sample rss_idle "$(rss_mb "$app_pid")"
  pick_first_server
  disconnects=$(lines_of 'POST /sessions/disconnect' "$work/backend.err")
  if connect; then
    sleep "$settle_seconds"
    sample rss_connected "$(rss_mb "$app_pid")"
    sample pss_connected "$(pss_mb "$app_pid")"
    a=$(cpu_own "$app_pid") c=$(cpu_helper "$app_pid")
    sleep "$cpu_seconds"
    sample cpu_connected "$(per_cent "$a" "$(cpu_own "$app_pid")" "$cpu_seconds")"
    [ -n "$c" ] && sample cpu_wg "$(per_cent "$c" "$(cpu_helper "$app_pid")" "$cpu_seconds")"
    disconnect || true
  fi
  stop_app
done

# The floor: a bare Qt Widgets window with the same fonts.
for _ in $(seq "$rest_runs"); do
  "$build/tests/app/bench/quillmere_bare_window" "$build/data/fonts" >/dev/null 2>&1 &
  bare=$!
  sleep "$([ -n "$short" ] && echo 3 || echo 10)"
  if kill -0 "$bare" 2>/dev/null; then
    sample rss_bare "$(rss_mb "$bare")"
    sample pss_bare "$(pss_mb "$bare")"
  fi
  kill "$bare" 2>/dev/null || true
  wait "$bare" 2>/dev/null || true
done

# ---- 3. search, connect and disconnect, counters ticks, soak (probe on) ---------------------

say "search, connect/disconnect x$connects, counters ticks, soak x$soak_cycles"
start_app 1 && sign_in && {
  click "$nav_x" "$nav_servers_y"
  sleep 2
  click "$search_x" "$search_y"
  "$probe" shot "$window" "$work/servers.png" 2>/dev/null || true
  before=$(lines_of 'key to repaint')
  for i in $(seq "$searches"); do
    # A character that narrows the list, then back to the full list.
    xdotool key --window "$window" "$((i % 10))"
    sleep 0.3
    xdotool key --window "$window" BackSpace
    sleep 0.3
  done
  grep 'key to repaint' "$log" | tail -n +"$((before + 1))" | awk '{print $6}' |
    while read -r ms; do sample search "$ms"; done
  click "$first_row_x" "$first_row_y"
  click "$nav_x" "$nav_home_y"
  sleep 0.5

  disconnects=$(lines_of 'POST /sessions/disconnect' "$work/backend.err")
  for i in $(seq "$connects"); do
    connect || { say "connect $i did not complete"; break; }
    sample connect_overhead "$(awk -v a="$pressed_ms" -v b="$connected_ms" 'BEGIN {printf "%.0f", b - a - 2000}')"
    sample busy_connect "$(longest_busy "$pressed_ms" "$connected_ms")"
    # The tunnel part alone: from the backend's answer on, as the bare tool has no backend.
    [ -n "$answered_ms" ] &&
      sample connect_tunnel "$(awk -v a="$answered_ms" -v b="$connected_ms" 'BEGIN {printf "%.0f", b - a - 2000}')"
    if [ "$i" -eq 1 ]; then
      # The same configuration for the bare tool, kept in the private work folder.
      install -m 600 "$config" "$work/Quillmere.conf" 2>/dev/null ||
        in_client cat /var/lib/Quillmere/Quillmere.conf >"$work/Quillmere.conf"
      ticks_before=$(lines_of 'counters tick')
      sleep $((ticks * 3 + 1))
      grep 'counters tick' "$log" | tail -n +"$((ticks_before + 1))" | awk '{print $5}' |
        while read -r ms; do sample tick "$ms"; done
    else
      sleep 1
    fi
    pressed_ms=$(now_ms)
    disconnect || { say "disconnect $i did not complete"; break; }
    sample busy_disconnect "$(longest_busy "$pressed_ms" "$disconnected_ms")"
  done

  # The bare tool: wg-quick up of the same configuration in the same world.
  if [ -s "$work/Quillmere.conf" ]; then
    mkdir -p "$state/var-lib/bench"
    install -m 600 "$work/Quillmere.conf" "$state/var-lib/bench/Quillmere.conf"
    for _ in $(seq "$connects"); do
      a=$(now_ms)
      in_client wg-quick up /var/lib/bench/Quillmere.conf >/dev/null 2>&1 || break
      sample connect_bare "$(awk -v a="$a" -v b="$(now_ms)" 'BEGIN {printf "%.0f", b - a}')"
      in_client wg-quick down /var/lib/bench/Quillmere.conf >/dev/null 2>&1 || break
      sleep 0.5
    done
    rm -rf "$state/var-lib/bench" "$work/Quillmere.conf"
  fi

  # Soak: connect and disconnect again and again; RSS growth and what is left afterwards.
  sleep 1
  rss_before=$(rss_mb "$app_pid")
  done_cycles=0
  for i in $(seq "$soak_cycles"); do
    connect || { say "soak connect $i did not complete"; break; }
    disconnect || { say "soak disconnect $i did not complete"; break; }
    done_cycles=$i
    [ $((i % 50)) -eq 0 ] && say "soak: $i cycles, RSS $(rss_mb "$app_pid") MB"
  done
  sleep 2
  sample soak_growth "$(awk -v a="$rss_before" -v b="$(rss_mb "$app_pid")" 'BEGIN {printf "%.1f", b - a}')"
  leftovers=()
  tunnel_up && leftovers+=("interface")
  [ -e "$config" ] && leftovers+=("configuration file")
  # The tunnel helper is the running program's own child; anything else is left over.
  # shellcheck disable=SC2009  # ps names each child's command, which pgrep does not list
  kids=$(ps -o pid=,comm= --ppid "$app_pid" 2>/dev/null | grep -v "^ *$(helper_of "$app_pid") " |
    awk '{print $2}' | sort | uniq -c | awk '{printf "%s%s x%d", (NR > 1 ? ", " : ""), $2, $1}')
  [ -z "$kids" ] || leftovers+=("child processes: $kids")
}
stop_app
# The helper goes with the program's pipe.
if [ -n "$done_cycles" ]; then
  sleep 1
  pgrep -f -x "$QM_HELPER" >/dev/null && leftovers+=("tunnel helper")
  soak_left=${leftovers[*]:-nothing}
  soak_note="$done_cycles cycles; left: $soak_left"
fi

# ---- 4. orb frame -------------------------------------------------------------------------

say "orb frame ($orb_frames frames)"
QT_QPA_PLATFORM=offscreen "$build/tests/app/bench/quillmere_orb_paint_bench" "$orb_frames" \
  >"$work/orb.txt" 2>/dev/null || true
for ratio in 1x 2x; do
  # The busiest state's mean frame at this scale.
  awk -v r="$ratio" '$1 == r {if ($3 > m) m = $3} END {if (m != "") print m}' "$work/orb.txt" |
    while read -r ms; do sample "orb_$ratio" "$ms"; done
done

# ---- the table ------------------------------------------------------------------------------

row() {  # NAME LABEL UNIT GOAL [BARE NOTE]
  local s median range count
  s=$(summary "$1")
  if [ -z "$s" ]; then
    printf '| %s | n/a | | | %s | %s | %s |\n' "$2" "$4" "${5:-}" "${6:-not measured}"
    return
  fi
  IFS='|' read -r median min max count <<<"$s"
  range="$min–$max"
  printf '| %s | %s %s | %s | %s | %s | %s | %s |\n' "$2" "$median" "$3" "$range" "$count" "$4" "${5:-}" "${6:-}"
}
bare_summary=$(summary connect_bare)
bare_text=
[ -n "$bare_summary" ] && bare_text="$(cut -d'|' -f1 <<<"$bare_summary") ms ($(cut -d'|' -f2 <<<"$bare_summary")–$(cut -d'|' -f3 <<<"$bare_summary"))"
ratio_note=
if [ -n "$bare_summary" ] && [ -n "$(summary connect_overhead)" ]; then
  ratio_note=$(awk -v a="$(cut -d'|' -f1 <<<"$(summary connect_overhead)")" -v b="$(cut -d'|' -f1 <<<"$bare_summary")" \
    'BEGIN {printf "%.2f × bare (press → connected minus the 2 s pause after install)", a / b}')
fi
table=$(
  echo "| measure | median | range | runs | goal | bare | note |"
  echo "|---|---|---|---|---|---|---|"
  row startup "start-up to first frame" ms "≤ 300 ms" "" "process start → window exposed"
  row startup_cpu "start-up, CPU time to first frame" ms "" "" "all threads; unlike the wall time, not stretched by other load"
  row rss_connected "RSS, connected, 5,000 servers, after ${settle_seconds} s" MB "≤ 60 MB"
  row pss_connected "PSS, same moment" MB "≤ 60 MB"
  row rss_idle "RSS, signed in, disconnected" MB ""
  row rss_bare "RSS, bare Qt window with the same fonts" MB "(floor)"
  row pss_bare "PSS, bare Qt window" MB "(floor)"
  row cpu_idle "CPU at rest, disconnected (${cpu_seconds} s)" "%" "≤ 0.2 %"
  row cpu_connected "CPU connected, own (${cpu_seconds} s)" "%" "≤ 2 %"
  row cpu_wg "CPU connected, tunnel helper with its wg children" "%" "(reported)"
  row busy_connect "UI loop longest busy stretch, connect" ms "≤ 50 ms"
  row busy_disconnect "UI loop longest busy stretch, disconnect" ms "≤ 50 ms"
  row connect_overhead "connect overhead" ms "≤ 1.2 × bare" "$bare_text" "$ratio_note"
  row connect_tunnel "connect, tunnel part (backend answer → connected, minus the pause)" ms "≤ 1.2 × bare" "$bare_text"
  row tick "counters tick, own CPU" ms "≤ 5 ms"
  row search "server search keystroke → repainted" ms "≤ 16 ms"
  row orb_1x "orb frame, 1× (busiest state, mean)" ms "≤ 2 ms"
  row orb_2x "orb frame, 2×" ms "(reported)"
  row soak_growth "soak: RSS growth" MB "≤ 2 MB, nothing left" "" "${soak_note:-not run}"
)
echo "$table"

mkdir -p "$(dirname "$out")"
# What was found out about the figures is written by hand below a "## Findings" heading and
# kept when the table is measured again.
findings=
[ -f "$out" ] && findings=$(sed -n '/^## Findings/,$p' "$out")
{
  echo "# Benchmarks"
  echo
  echo "Measured by \`bash scripts/bench.sh$([ -n "$short" ] && echo ' --short')\` on $(date -u '+%Y-%m-%d %H:%M UTC'):"
  echo "$(nproc) cores ($(awk -F': *' '/^model name/ {print $2; exit}' /proc/cpuinfo)),"
  echo "$(awk '/^MemTotal:/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo) memory, $(uname -sr)."
  echo "Build: the \`linux\` preset (RelWithDebInfo, -O2 -g). The machine may be shared; figures"
  echo "are medians over the runs, with their range."
  echo
  echo "$table"
  if [ -n "$findings" ]; then
    echo
    echo "$findings"
  fi
} >"$out"
say "table written to $out"
