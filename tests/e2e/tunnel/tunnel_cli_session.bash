# Talks to a running quillmere-tunnel, one call per line, from a test script (source it).
#   tunnel_cli_start WORKDIR COMMAND...   starts it; answers go to WORKDIR/answers,
#                                         its log to WORKDIR/cli.err
#   tunnel_cli_call JSON                  sends one call, waits for its answer: $reply
#   call JSON                             the same, shorter
#   tunnel_cli_finish                     ends its input and waits; non-zero exit on failure
# A test defines fail() before using these.

# shellcheck source=scripts/wait-until.bash
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/wait-until.bash"

tunnel_cli_start() {
  _cli_work=$1
  shift
  mkfifo "$_cli_work/in"
  "$@" <"$_cli_work/in" >"$_cli_work/answers" 2>"$_cli_work/cli.err" &
  cli_pid=$!
  exec 3>"$_cli_work/in"
  _cli_answers=0
}

_tunnel_cli_answered() {
  [ "$(wc -l <"$_cli_work/answers")" -ge "$_cli_answers" ] && return 0
  kill -0 "$cli_pid" 2>/dev/null || fail "quillmere-tunnel ended early"
  return 1
}

tunnel_cli_call() {
  printf '%s\n' "$1" >&3
  _cli_answers=$((_cli_answers + 1))
  wait_until 120 _tunnel_cli_answered || true
  reply=$(sed -n "${_cli_answers}p" "$_cli_work/answers")
  [ -n "$reply" ] || fail "no answer to call $_cli_answers"
}

call() { tunnel_cli_call "$1"; }

tunnel_cli_finish() {
  exec 3>&-
  wait "$cli_pid"
  local status=$?
  cli_pid=
  return $status
}
