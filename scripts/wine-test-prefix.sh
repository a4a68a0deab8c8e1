#!/usr/bin/env bash
# Makes the Wine prefix the Windows suites run in (WINEPREFIX), once: Wine's own fonts in
# C:\windows\Fonts (else widgets fall back to a serif), and no window manager handshake on
# close (Managed=N; without a window manager Wine otherwise waits 2 s at every window close), and
# a crash that prints its backtrace and ends the program (no crash dialog waiting for a click
# until the test's time-out).
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix to make}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Named anew when the steps change, so that an older prefix gets them.
marker=$WINEPREFIX/.quillmere-prefix-2
[ -f "$marker" ] && exit 0

/usr/lib/wine/wine64 wineboot --init
/usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
/usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 \
  /f >/dev/null
/usr/lib/wine/wineserver -w
cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
touch "$marker"
