# Sourced: starts an installed tolvek_app.exe under Wine on DISPLAY, waits for its window and
# asks it to close as a user would. The caller defines fail() and has sourced wait-until.bash.
# shellcheck disable=SC2154

app_pid=
# Runs the program in FOLDER, log in LOG; fails unless its window shows and, once asked to
# close, it ends with exit code 0.
open_and_close_installed_app() {  # FOLDER LOG
  local folder=$1 log=$2 status=0
  : "${DISPLAY:?the test needs an X server (DISPLAY)}"
  closes_to_quit
  (cd "$folder" && exec /usr/lib/wine/wine64 ./tolvek_app.exe) >"$log" 2>&1 &
  app_pid=$!
  wait_until 60 installed_window_shown_or_gone || fail "no window within 60 s: $(tail -5 "$log")"
  [ -n "$window" ] || fail "tolvek_app ended before its window showed: $(tail -5 "$log")"
  # taskkill without /f asks the program's windows to close (WM_CLOSE).
  /usr/lib/wine/wine64 taskkill /im tolvek_app.exe >/dev/null 2>&1 || fail "taskkill failed"
  wait "$app_pid" || status=$?
  app_pid=
  [ "$status" = 0 ] || fail "tolvek_app ended with $status: $(tail -5 "$log")"
}

# With "Minimize to tray" on (the default), the user's close (the close box, through PROBE,
# close_window_probe.exe) hides the window in Wine's tray and the program runs on. taskkill
# without /f then still ends it with exit code 0: it asks every top-level window of the program
# to close, the tray icon's hidden one too, which is the request to end the program.
close_installed_app_to_tray() {  # FOLDER LOG PROBE
  local folder=$1 log=$2 probe=$3 status=0
  : "${DISPLAY:?the test needs an X server (DISPLAY)}"
  rm -f "$(settings_file)"
  (cd "$folder" && exec /usr/lib/wine/wine64 ./tolvek_app.exe) >"$log" 2>&1 &
  app_pid=$!
  wait_until 60 installed_window_shown_or_gone || fail "no window within 60 s: $(tail -5 "$log")"
  [ -n "$window" ] || fail "tolvek_app ended before its window showed: $(tail -5 "$log")"
  timeout 60 "$(dirname "${BASH_SOURCE[0]}")/../../../cmake/wine-run.sh" "$probe" Quillmere ||
    fail "the window could not be asked to close"
  wait_until 30 installed_window_hidden || fail "the window stayed after the close"
  ! wait_until 5 installed_app_gone || fail "closing ended the program: $(tail -5 "$log")"
  /usr/lib/wine/wine64 taskkill /im tolvek_app.exe >/dev/null 2>&1 || fail "taskkill failed"
  wait_until 30 installed_app_gone || fail "taskkill did not end the program hidden in the tray"
  wait "$app_pid" || status=$?
  app_pid=
  [ "$status" = 0 ] || fail "tolvek_app ended with $status after taskkill: $(tail -5 "$log")"
}

installed_window_hidden() {
  ! xdotool search --onlyvisible --name '^Quillmere$' 2>/dev/null | grep -q .
}

installed_app_gone() {
  ! kill -0 "$app_pid" 2>/dev/null
}

installed_window_shown_or_gone() {
  window=$(xdotool search --onlyvisible --name '^Quillmere$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] || ! kill -0 "$app_pid" 2>/dev/null
}

# The prefix's user starts with "Minimize to tray" off: with it on (the default) closing the
# window only hides it in Wine's tray, and the run would not end.
closes_to_quit() {
  local file
  file=$(settings_file)
  mkdir -p "${file%/*}"
  printf '[window]\r\nminimizeToTray=false\r\n' >"$file"
}

# The prefix user's settings file, %APPDATA%\Quillmere\quillmere.ini, as a Unix path.
settings_file() {
  local appdata
  appdata=$(/usr/lib/wine/wine64 cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')
  appdata=$(/usr/lib/wine/wine64 winepath -u "$appdata" 2>/dev/null)
  [ -n "$appdata" ] || fail "Wine names no roaming application data folder"
  echo "${appdata%/}/Quillmere/quillmere.ini"
}
