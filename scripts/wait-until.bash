# Sourced: waiting on a condition instead of a fixed pause.
#   wait_until SECONDS COMMAND...   runs COMMAND until it succeeds; returns 1 once SECONDS
#                                   (a whole number) have passed without success

# Short enough that a met condition is seen at once, long enough not to spin.
wait_until_interval=0.05

wait_until() {
  local limit_us=$(($1 * 1000000)) start=${EPOCHREALTIME/./}
  shift
  until "$@"; do
    ((${EPOCHREALTIME/./} - start < limit_us)) || return 1
    sleep "$wait_until_interval"
  done
}
