#!/usr/bin/env bash
# Runs a Windows executable under Wine with the build tree's own prefix.
set -euo pipefail
export WINEPREFIX="${WINEPREFIX:?WINEPREFIX must name the Wine prefix of the build tree}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec /usr/lib/wine/wine64 "$@"
