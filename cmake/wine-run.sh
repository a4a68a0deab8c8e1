#!/usr/bin/env bash
# Runs a Windows executable under Wine with the build tree's own prefix.
set -euo pipefail
export WINEPREFIX="${WINEPREFIX:?WINEPREFIX must name the Wine prefix of the build tree}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# DLLs are looked up on WINEPATH (Windows paths; the Unix root is drive Z:): Qt's, when named,
# and the MinGW threads DLL, which Qt's DLLs and ours load.
export WINEPATH="${WINEPATH:+$WINEPATH;}${QUILLMERE_QT_BIN_DIR:+Z:$QUILLMERE_QT_BIN_DIR;}Z:/usr/x86_64-w64-mingw32/lib"
exec /usr/lib/wine/wine64 "$@"
