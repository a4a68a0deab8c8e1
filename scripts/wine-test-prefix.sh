#!/usr/bin/env bash
# Makes the Wine prefix the Windows suites run in (WINEPREFIX), once: Wine's own fonts in
# C:\windows\Fonts (else widgets fall back to a serif), and no window manager handshake on
# close (Managed=N; without a window manager Wine otherwise waits 2 s at every window close).
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix to make}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
marker=$WINEPREFIX/.quillmere-prefix
[ -f "$marker" ] && exit 0

/usr/lib/wine/wine64 wineboot --init
/usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
/usr/lib/wine/wineserver -w
cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
touch "$marker"
