#!/usr/bin/env bash
# The app's widgets at 100 % and 150 % under Wine with Qt's windows platform: the probe runs
# once with the prefix's LogPixels at 96 and once at 144 (Wine reads it when a process starts),
# and everything it measures at 150 % is 1.5 times what it measures at 100 %: Qt's scale, the
# device pixels of a window of the host's logical size, and the ink of a headline in Inter.
# Usage: windows_dpi_test.sh WINE_RUN PROBE_EXE FONTS_DIR
set -euo pipefail
wine_run=$1
probe=$2
fonts=$3
desktop='HKCU\Control Panel\Desktop'
fail() { echo "FAIL: $*" >&2; exit 1; }
: "${DISPLAY:?the test needs an X server (DISPLAY)}"

set_dpi() {
  /usr/lib/wine/wine64 reg add "$desktop" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1 ||
    fail "cannot set LogPixels to $1"
}
# The prefix goes back to 100 %, which the other suites expect.
trap 'set_dpi 96' EXIT

measure() {  # DPI
  set_dpi "$1"
  WINEQT_QPA_PLATFORM=windows "$wine_run" "$probe" "$(/usr/lib/wine/wine64 winepath -w "$fonts" \
    2>/dev/null | tr -d '\r')" | tr -d '\r'
}
field() {  # LINE NAME
  sed -n "s/.*\\b$2=\\([^ ]*\\).*/\\1/p" <<<"$1"
}

at100=$(measure 96) || fail "probe at 96 dpi failed"
at150=$(measure 144) || fail "probe at 144 dpi failed"
echo "100 %: $at100"
echo "150 %: $at150"
[ "$(field "$at100" dpr)" = 1.000 ] || fail "scale at 96 dpi: $at100"
[ "$(field "$at150" dpr)" = 1.500 ] || fail "scale at 144 dpi: $at150"
[ "$(field "$at100" window)" = 1280x720 ] || fail "window at 100 %: $at100"
[ "$(field "$at150" window)" = 1920x1080 ] || fail "window at 150 %: $at150"

# Glyphs are hinted and rounded to whole pixels at each size, so their ink is 1.5 times as
# large to within a pixel or two, never exactly.
ratio_near_1_5() {  # SMALL LARGE
  awk -v a="$1" -v b="$2" 'BEGIN { r = b / a; exit !(a > 0 && r > 1.42 && r < 1.58) }'
}
ink100=$(field "$at100" ink) ink150=$(field "$at150" ink)
ratio_near_1_5 "${ink100%x*}" "${ink150%x*}" || fail "text width: $ink100 at 100 %, $ink150 at 150 %"
ratio_near_1_5 "${ink100#*x}" "${ink150#*x}" || fail "text height: $ink100 at 100 %, $ink150 at 150 %"
echo "PASS: window and text at 150 % are 1.5 times their size at 100 %"
