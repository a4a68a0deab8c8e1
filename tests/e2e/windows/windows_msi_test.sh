#!/usr/bin/env bash
# The MSI under Wine: built from the cross-build, installed per machine (msiexec /i /qn) into
# Program Files\Quillmere with its Start-menu entry, the installed tolvek_app.exe started to its
# window and closed (exit code 0), then removed (msiexec /x /qn) with nothing of ours left in the
# file system or the registry.
# Usage: windows_msi_test.sh SOURCE_DIR BUILD_DIR WINEPREFIX
set -euo pipefail
source_dir=$1 build=$2
export WINEPREFIX=$3 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH
# shellcheck source=scripts/wait-until.bash
source "$source_dir/scripts/wait-until.bash"
# shellcheck source=tests/e2e/windows/installed_app.bash
source "$source_dir/tests/e2e/windows/installed_app.bash"
wine=/usr/lib/wine/wine64

work=$(mktemp -d)
cleanup() {
  [ -z "$app_pid" ] || kill "$app_pid" 2>/dev/null || true
  "$wine" msiexec /x "$work/quillmere.msi" /qn >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

bash "$source_dir/scripts/package-windows.sh" "$build" "$work/quillmere.msi" >"$work/package.log" 2>&1 ||
  fail "package: $(tail -5 "$work/package.log")"

program_dir=$WINEPREFIX/drive_c/Program\ Files/Quillmere
# The entry goes to the common Start menu on Windows; Wine's msiexec puts it into the user's.
start_menu_entry() { find "$WINEPREFIX/drive_c" -path '*/Start Menu/Programs/Quillmere.lnk' | grep -q .; }
[ ! -e "$program_dir" ] || fail "Program Files\\Quillmere exists before the install"

"$wine" msiexec /i "$work/quillmere.msi" /qn >"$work/install.log" 2>&1 ||
  fail "msiexec /i: $(tail -5 "$work/install.log")"
for file in tolvek_app.exe quillmere_engine.dll Qt6Core.dll libqt6keychain.dll \
  platforms/qwindows.dll tls/qschannelbackend.dll data/app.so \
  data/assets/images/quillmere_logo.png data/fonts/Inter-Regular.otf; do
  [ -f "$program_dir/$file" ] || fail "not installed: $file"
done
start_menu_entry || fail "no Start-menu entry"
"$wine" reg query 'HKLM\Software\Quillmere' >/dev/null 2>&1 || fail "no HKLM\\Software\\Quillmere"

open_and_close_installed_app "$program_dir" "$work/app.log"

"$wine" msiexec /x "$work/quillmere.msi" /qn >"$work/uninstall.log" 2>&1 ||
  fail "msiexec /x: $(tail -5 "$work/uninstall.log")"
[ ! -e "$program_dir" ] || fail "left behind: $(find "$program_dir" | head -5)"
! start_menu_entry || fail "the Start-menu entry is left behind"
! "$wine" reg query 'HKLM\Software\Quillmere' >/dev/null 2>&1 ||
  fail "HKLM\\Software\\Quillmere is left behind"
echo "PASS: installed, started, closed with 0 and removed without a trace"
