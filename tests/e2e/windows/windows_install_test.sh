#!/usr/bin/env bash
# The Windows install layout: `cmake --install` of the cross-build into a fresh folder holds
# tolvek_app.exe with everything it loads (no DLL from outside the folder but Windows' own),
# and the installed program starts under Wine on the X server of the run (DISPLAY), opens its
# window, and ends with exit code 0 when the window is asked to close ("Minimize to tray" off);
# with the default settings the user's close hides the window in Wine's tray and it runs on,
# until taskkill asks it to end; with --report FILE it writes the report and ends by itself.
# Usage: windows_install_test.sh BUILD_DIR WINEPREFIX CLOSE_WINDOW_PROBE
set -euo pipefail
build=$1 close_probe=$3
export WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH
# shellcheck source=scripts/wait-until.bash
source "$(dirname "$0")/../../../scripts/wait-until.bash"
# shellcheck source=tests/e2e/windows/installed_app.bash
source "$(dirname "$0")/installed_app.bash"

work=$(mktemp -d)
cleanup() {
  [ -z "$app_pid" ] || kill "$app_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

install_dir=$work/Quillmere
cmake --install "$build" --prefix "$install_dir" >"$work/install.log" ||
  fail "install: $(tail -5 "$work/install.log")"

for file in tolvek_app.exe quillmere_engine.dll Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll \
  Qt6Network.dll libqt6keychain.dll libwinpthread-1.dll platforms/qwindows.dll \
  tls/qschannelbackend.dll data/app.so data/assets/images/quillmere_logo.png \
  data/fonts/Inter-Regular.otf data/fonts/MaterialIcons-Regular.ttf; do
  [ -f "$install_dir/$file" ] || fail "missing $file"
done

# Every DLL a module imports is in the folder or one that Windows provides.
windows_dll() {
  case ${1,,} in
    api-ms-win-*|advapi32.dll|authz.dll|comdlg32.dll|crypt32.dll|d2d1.dll|d3d9.dll|d3d11.dll|\
    dnsapi.dll|dwmapi.dll|dwrite.dll|dxgi.dll|gdi32.dll|imm32.dll|iphlpapi.dll|kernel32.dll|\
    mpr.dll|msvcrt.dll|ncrypt.dll|netapi32.dll|ole32.dll|oleaut32.dll|secur32.dll|setupapi.dll|\
    shcore.dll|shell32.dll|shlwapi.dll|user32.dll|userenv.dll|uxtheme.dll|version.dll|\
    winmm.dll|ws2_32.dll|wtsapi32.dll|bcrypt.dll|winhttp.dll|wininet.dll|ntdll.dll|\
    comctl32.dll|msimg32.dll|rpcrt4.dll)
      return 0 ;;
  esac
  return 1
}
while IFS= read -r -d '' module; do
  while read -r dll; do
    windows_dll "$dll" && continue
    find "$install_dir" -maxdepth 1 -iname "$dll" | grep -q . ||
      fail "${module#"$install_dir"/} needs $dll, which is not in the folder"
  done < <(x86_64-w64-mingw32-objdump -p "$module" | sed -n 's/^\s*DLL Name: //p')
done < <(find "$install_dir" \( -name '*.exe' -o -name '*.dll' -o -name '*.so' \) -print0)

# The installed program, on its own: no WINEPATH, the real Windows platform plugin.
open_and_close_installed_app "$install_dir" "$work/app.log"
grep -q '^\[Quillmere Native\] ' "$work/app.log" || fail "no host log line on stderr"
# With the default settings the user's close hides the window in Wine's tray instead.
close_installed_app_to_tray "$install_dir" "$work/tray.log" "$close_probe"

# --report FILE: the report is written and the run ends by itself with 0; without a file name,
# with 2. The app module ends it from the engine's event loop, which must be the host's loop.
report_run() {  # EXPECTED_STATUS ARGUMENTS...
  local expected=$1 status=0
  shift
  (cd "$install_dir" && timeout 60 /usr/lib/wine/wine64 ./tolvek_app.exe "$@") \
    >"$work/report.log" 2>&1 || status=$?
  [ "$status" != 124 ] || fail "tolvek_app $* did not end within 60 s"
  [ "$status" = "$expected" ] || fail "tolvek_app $* ended with $status: $(tail -5 "$work/report.log")"
}
report_run 0 --report "Z:${work//\//\\}\\report.txt"
grep -q '^Quillmere diagnostics report' "$work/report.txt" || fail "no report written"
grep -qF 'Diagnostics report written to' "$work/report.log" || fail "no report line"
report_run 2 --report
echo "PASS: installed layout complete and self-contained; tolvek_app opened and closed with 0," \
  "closed to the tray with the default settings and ended there by taskkill; --report wrote the report and ended with 0"
