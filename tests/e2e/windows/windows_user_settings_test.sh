#!/usr/bin/env bash
# The user's settings on Windows, under Wine: the app module's settings code (run by a small
# probe, as the settings view runs it) keeps the file in the user's roaming folder
# (%APPDATA%\Quillmere\quillmere.ini) and reads it back in the next process, and "Launch at
# startup" writes and removes the Quillmere value under HKCU\...\CurrentVersion\Run with the
# program's path quoted, as `reg query` shows it.
# Usage: windows_user_settings_test.sh WINE_RUN PROBE_EXE
set -euo pipefail
wine_run=$1
probe=$2
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
fail() { echo "FAIL: $*" >&2; exit 1; }

wine() { /usr/lib/wine/wine64 "$@" 2>/dev/null | tr -d '\r'; }
probe() { "$wine_run" "$probe" "$@" | tr -d '\r'; }
run_value() { wine reg query "$run_key" /v Quillmere || true; }

appdata=$(wine cmd /c 'echo %APPDATA%')
case $appdata in
  *\\AppData\\Roaming) ;;
  *) fail "Wine's %APPDATA% is not a roaming folder: $appdata" ;;
esac
settings_dir=$(wine winepath -u "$appdata\\Quillmere")
[ -n "$settings_dir" ] || fail "no Unix path for $appdata"
saved=$(mktemp -d)
# The prefix's own settings (the install tests' "Minimize to tray" off) come back afterwards.
cleanup() {
  wine reg delete "$run_key" /v Quillmere /f >/dev/null || true
  rm -rf "$settings_dir"
  if [ -d "$saved/Quillmere" ]; then cp -a "$saved/Quillmere" "$settings_dir"; fi
  rm -rf "$saved"
}
if [ -d "$settings_dir" ]; then cp -a "$settings_dir" "$saved/Quillmere"; fi
trap cleanup EXIT
rm -rf "$settings_dir"
wine reg delete "$run_key" /v Quillmere /f >/dev/null || true

# A first run: the defaults, and no file yet.
first=$(probe show) || fail "probe show failed"
grep -qx 'killSwitch=on' <<<"$first" || fail "kill switch not on by default: $first"
grep -qx 'launchAtStartup=off' <<<"$first" || fail "launch at startup not off by default: $first"
[ ! -e "$settings_dir/quillmere.ini" ] || fail "a file before any change"

# Switched: the file lands in the roaming folder, the Run value names the program quoted.
changed=$(probe set killSwitch=off minimizeToTray=off launchAtStartup=on) ||
  fail "probe set failed"
grep -qx "file=$(sed 's/\\/\//g' <<<"$appdata")/Quillmere/quillmere.ini" <<<"$changed" ||
  fail "the settings file is not in %APPDATA%: $changed"
[ -f "$settings_dir/quillmere.ini" ] || fail "no $settings_dir/quillmere.ini"
grep -q 'killSwitch=false' "$settings_dir/quillmere.ini" ||
  fail "the file does not hold the switch: $(cat "$settings_dir/quillmere.ini")"
probe_windows=$(wine winepath -w "$probe")
value=$(run_value)
grep -qF "REG_SZ    \"$probe_windows\"" <<<"$value" ||
  fail "the Run value is not the quoted program ($probe_windows): $value"

# A restart reads what the last run saved.
again=$(probe show) || fail "probe show failed"
for line in killSwitch=off minimizeToTray=off launchAtStartup=on notifications=on; do
  grep -qx "$line" <<<"$again" || fail "$line did not survive the restart: $again"
done

# Switched off: the value goes; the file keeps the rest.
probe set launchAtStartup=off >/dev/null || fail "probe set failed"
! run_value | grep -q Quillmere || fail "the Run value stayed: $(run_value)"
last=$(probe show)
grep -qx 'launchAtStartup=off' <<<"$last" || fail "launch at startup still on: $last"
grep -qx 'killSwitch=off' <<<"$last" || fail "the kill switch was lost: $last"
echo "PASS: settings in $appdata\\Quillmere, Run value written quoted and removed"
