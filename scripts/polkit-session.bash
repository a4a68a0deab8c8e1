# Sourced by the run command, the bench and the whole-client tests: what a desktop user's
# machine has for the tunnel helper, made for one run and removed after it.
#
#   polkit_session_up HELPER USER...   a root-only copy of the helper (its path in QM_HELPER),
#                                      the polkit action naming that copy, a rule that lets
#                                      these users run it without a password (as polkit lets
#                                      an active desktop session), and a system bus and polkitd
#                                      when the machine runs none
#   polkit_rule_up USER...             only the rule (and the bus and polkitd when none run),
#                                      for the action an installed package ships
#   polkit_session_down                removes all of it again, restoring what it replaced
#   qm_user_make NAME                  a throwaway unprivileged user with a private home below
#                                      QM_ROOT_DIR (echoes the home); a name that exists is
#                                      refused, never adopted
#   qm_user_remove NAME                removes a user qm_user_make made (its home is below a
#                                      run's folder), and nobody else
#   qm_as_user NAME HOME               sets QM_AS_USER, the prefix that runs a command as that
#                                      user with a small clean environment (DISPLAY,
#                                      XAUTHORITY and QUILLMERE_* of the moment passed on)
#
# Everything lives below QM_ROOT_DIR (/run/quillmere-session-PID): root-owned folders that
# no one else can change, so the helper copy is as safe as an installed one. What a run killed
# outright (SIGKILL) left behind is known by its pid and removed by the next run once that run
# is gone: its rule, its users, its folder, and the package's action it had set aside.

readonly QM_POLKIT_ACTION=${QM_POLKIT_ACTIONS_DIR:-/usr/share/polkit-1/actions}/org.quillmere.tunnel.policy
readonly QM_POLKIT_RULES_DIR=${QM_POLKIT_RULES_DIR:-/etc/polkit-1/rules.d}
readonly QM_SESSION_PREFIX=${QM_SESSION_PREFIX:-/run/quillmere-session-}
QM_ROOT_DIR=$QM_SESSION_PREFIX$$
QM_HELPER=
# Variables root sets for the helper (NAME=value), for the stand-in tools; usually none.
QM_HELPER_ENV=()
qm_polkit_rules=
qm_polkit_started_bus=
qm_polkit_started_polkitd=
qm_polkit_action_kept=
qm_polkit_action_ours=

qm_say() { echo "polkit-session: $*" >&2; }

qm_system_bus_up() {
  dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId >/dev/null 2>&1
}
qm_polkitd_up() {
  dbus-send --system --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.PolicyKit1 2>/dev/null | grep -q 'boolean true'
}
qm_wait() {  # TENTHS COMMAND...
  local tries=$1
  shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}

qm_run_gone() { [[ $1 =~ ^[0-9]+$ ]] && ! kill -0 "$1" 2>/dev/null; }

# The run's pid in a path below a run's folder ("" when the path is not one).
qm_run_of() {
  local rest=${1#"$QM_SESSION_PREFIX"}
  [ "$rest" != "$1" ] && echo "${rest%%/*}"
}

qm_leftovers_remove() {
  local rule pid user home folder live=
  for rule in "$QM_POLKIT_RULES_DIR"/49-quillmere-session-*.rules; do
    [ -e "$rule" ] || continue
    pid=${rule##*-}
    if qm_run_gone "${pid%.rules}"; then rm -f "$rule"; fi
  done
  while IFS=: read -r user _ _ _ _ home _; do
    pid=$(qm_run_of "$home") || continue
    case $home in "$QM_SESSION_PREFIX$pid/home/$user") ;; *) continue ;; esac
    if qm_run_gone "$pid"; then
      pkill -KILL -u "$user" 2>/dev/null || true
      userdel "$user" 2>/dev/null || true
    fi
  done < <(getent passwd)
  for folder in "$QM_SESSION_PREFIX"*; do
    [ -d "$folder" ] || continue
    if qm_run_gone "$(qm_run_of "$folder")"; then rm -rf "$folder"; else live=1; fi
  done
  [ -z "$live" ] || return 0
  # A copy set aside that is itself a run's (a run that took a dead run's copy for the
  # package's) is no one's to restore.
  if grep -q "$QM_SESSION_PREFIX" "$QM_POLKIT_ACTION.quillmere-kept" 2>/dev/null; then
    rm -f "$QM_POLKIT_ACTION.quillmere-kept"
  fi
  # The action in place is a run's copy (it names a helper in a run's folder) and no run is
  # left that could be using it: the package's own goes back, or the copy goes.
  if grep -q "$QM_SESSION_PREFIX" "$QM_POLKIT_ACTION" 2>/dev/null; then
    if [ -e "$QM_POLKIT_ACTION.quillmere-kept" ]; then
      mv "$QM_POLKIT_ACTION.quillmere-kept" "$QM_POLKIT_ACTION"
    else
      rm -f "$QM_POLKIT_ACTION"
    fi
  fi
}

# A run's own user closes the program by closing its window: where no tray runs, a close with
# "Minimize to tray" on (the default) only minimises it, so that user starts with it off.
qm_user_closes_to_quit() {  # USER HOME
  install -d -m 700 -o "$1" "$2/.config" "$2/.config/Quillmere"
  printf '[window]\nminimizeToTray=false\n' |
    install -m 600 -o "$1" /dev/stdin "$2/.config/Quillmere/quillmere.ini"
}

polkit_session_up() {
  local helper=$1
  shift
  qm_leftovers_remove
  local template
  template=$(dirname "${BASH_SOURCE[0]}")/../packaging/polkit/org.quillmere.tunnel.policy.in
  install -d -m 755 -o root -g root "$QM_ROOT_DIR"
  QM_HELPER=$QM_ROOT_DIR/quillmere-tunnel-helper
  if [ ${#QM_HELPER_ENV[@]} -eq 0 ]; then
    install -m 755 -o root -g root "$helper" "$QM_HELPER"
  else
    # Root's own choice of tools for the helper (the stand-in tools of the demo): a launcher
    # in the root-only folder sets them. The user's environment still never reaches it.
    install -m 755 -o root -g root "$helper" "$QM_HELPER.real"
    {
      echo '#!/bin/sh'
      printf 'exec /usr/bin/env -u PKEXEC_UID'
      printf " '%s'" "${QM_HELPER_ENV[@]}"
      printf " '%s' \"\$@\"\n" "$QM_HELPER.real"
    } >"$QM_HELPER"
    chmod 755 "$QM_HELPER"
  fi

  if [ -e "$QM_POLKIT_ACTION" ] && [ ! -e "$QM_POLKIT_ACTION.quillmere-kept" ]; then
    mv "$QM_POLKIT_ACTION" "$QM_POLKIT_ACTION.quillmere-kept"
    qm_polkit_action_kept=1
  fi
  qm_polkit_action_ours=1
  sed "s#@HELPER_PATH@#$QM_HELPER#" "$template" >"$QM_POLKIT_ACTION"
  chmod 644 "$QM_POLKIT_ACTION"
  polkit_rule_up "$@"
}

polkit_rule_up() {
  local user rule_users=
  for user in "$@"; do rule_users+="\"$user\", "; done
  [ -n "$QM_HELPER" ] || qm_leftovers_remove
  qm_polkit_rules=$QM_POLKIT_RULES_DIR/49-quillmere-session-$$.rules
  install -d -m 755 "$QM_POLKIT_RULES_DIR"
  cat >"$qm_polkit_rules" <<RULES
// Made by a Quillmere run or test for its own users; removed when it ends.
polkit.addRule(function(action, subject) {
    if (action.id == "org.quillmere.tunnel" && [${rule_users%, }].indexOf(subject.user) >= 0) {
        return polkit.Result.YES;
    }
});
RULES
  chmod 644 "$qm_polkit_rules"

  if ! qm_system_bus_up; then
    install -d -m 755 /run/dbus
    rm -f /run/dbus/pid
    qm_polkit_started_bus=$(dbus-daemon --system --fork --print-pid) || { qm_say "cannot start the system bus"; return 1; }
    qm_wait 50 qm_system_bus_up || { qm_say "the system bus does not answer"; return 1; }
  fi
  if ! qm_polkitd_up; then
    /usr/lib/polkit-1/polkitd --no-debug </dev/null >/dev/null 2>&1 &
    qm_polkit_started_polkitd=$!
    qm_wait 100 qm_polkitd_up || { qm_say "polkitd does not answer"; return 1; }
  fi
  # A polkitd that was already running reads the new action and rule when it sees them.
  qm_wait 100 pkaction --action-id org.quillmere.tunnel >/dev/null 2>&1 ||
    { qm_say "polkit does not know the action"; return 1; }
}

polkit_session_down() {
  if [ -n "$qm_polkit_started_polkitd" ]; then
    kill "$qm_polkit_started_polkitd" 2>/dev/null || true
    wait "$qm_polkit_started_polkitd" 2>/dev/null || true
  fi
  [ -z "$qm_polkit_started_bus" ] || kill "$qm_polkit_started_bus" 2>/dev/null || true
  [ -z "$qm_polkit_rules" ] || rm -f "$qm_polkit_rules"
  [ -z "$qm_polkit_action_ours" ] || rm -f "$QM_POLKIT_ACTION"
  [ -z "$qm_polkit_action_kept" ] || mv "$QM_POLKIT_ACTION.quillmere-kept" "$QM_POLKIT_ACTION"
  rm -rf "$QM_ROOT_DIR"
  qm_polkit_started_polkitd='' qm_polkit_started_bus='' qm_polkit_rules='' qm_polkit_action_kept=
  qm_polkit_action_ours=
}

qm_user_make() {
  local name=$1 home
  qm_leftovers_remove
  if id "$name" >/dev/null 2>&1; then
    qm_say "a user named $name exists already: a run makes its own users and removes them after, so it takes no existing one"
    return 1
  fi
  install -d -m 755 -o root -g root "$QM_ROOT_DIR" "$QM_ROOT_DIR/home"
  home=$QM_ROOT_DIR/home/$name
  useradd --system --no-create-home --home-dir "$home" --shell /bin/bash "$name" ||
    { qm_say "cannot make the user $name"; return 1; }
  install -d -m 700 -o "$name" -g "$name" "$home"
  echo "$home"
}

qm_user_remove() {
  local home
  home=$(getent passwd "$1" | cut -d: -f6) || return 0
  case $home in
    "$QM_SESSION_PREFIX"*/home/"$1") ;;
    *) qm_say "not removing $1: it is not a user a run made"; return 0 ;;
  esac
  pkill -KILL -u "$1" 2>/dev/null || true
  userdel "$1" 2>/dev/null || true
}

# Sets QM_AS_USER to the command prefix that runs a command as that user.
qm_as_user() {
  local name=$1 home=$2 passed=() variable runtime
  runtime=/run/user/$(id -u "$name")
  [ -d "$runtime" ] || runtime=$home
  for variable in $(compgen -e); do
    case $variable in
      DISPLAY|XAUTHORITY|QUILLMERE_*|QT_QPA_PLATFORM|LANG) passed+=("$variable=${!variable}") ;;
    esac
  done
  # shellcheck disable=SC2034  # for the caller that sourced this file
  # A session of its own: the user's programs get no hold of root's terminal (no TIOCSTI into
  # it, no job control over it).
  QM_AS_USER=(setsid --wait setpriv --reuid "$name" --regid "$name" --init-groups
    env -i HOME="$home" USER="$name" LOGNAME="$name" PATH=/usr/local/bin:/usr/bin:/bin
    XDG_RUNTIME_DIR="$runtime" "${passed[@]}")
}
