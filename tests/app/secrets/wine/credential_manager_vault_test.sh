#!/usr/bin/env bash
# The refresh-token vault against the Credential Manager of the Wine prefix (Wine's advapi32
# keeps credentials in the prefix's registry): written, read back, replaced and deleted through
# the app's own store class, kept under our entry name and nowhere in plain text, and a damaged
# entry read as an unusable store, not as "nothing kept".
# Usage: credential_manager_vault_test.sh WINE_RUN PROBE   (WINEPREFIX etc. from the test)
set -euo pipefail
wine_run=$1 probe=$2
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix of the build tree}"
entry='HKCU\Software\Wine\Credential Manager\Generic: Quillmere/refresh-token'
wine_reg() { /usr/lib/wine/wine64 reg "$@"; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

expect() {  # WHAT EXPECTED-PREFIX VERB [TOKEN]
  local what=$1 want=$2 got
  shift 2
  got=$(timeout 60 "$wine_run" "$probe" "$@" 2>&1 | tr -d '\r') || true
  case "$got" in
    "$want"*) echo "ok: $what: $got" ;;
    *) fail "$what: wanted '$want...', got '$got'" ;;
  esac
}

# The token in plain text anywhere in the user's registry (text or hex of a binary value) or
# in a file of the user's folders.
held_in_plain() {  # TOKEN
  local hex
  hex=$(printf '%s' "$1" | od -An -tx1 | tr -d ' \n' | tr '[:lower:]' '[:upper:]')
  wine_reg query 'HKCU\Software' /s 2>/dev/null | tr -d '\r' | grep -Fq -e "$1" -e "$hex" ||
    grep -rqsF -- "$1" "$WINEPREFIX/drive_c/users" "$WINEPREFIX/drive_c/ProgramData"
}

# A run that was killed may have left its token: start from an empty store.
timeout 60 "$wine_run" "$probe" erase >/dev/null 2>&1 || true

expect "nothing kept yet" "notFound" read
expect "write" "ok" write tok-wine-1
expect "read back" "ok tok-wine-1" read
expect "a later token replaces it" "ok" write tok-wine-2
expect "read the later one" "ok tok-wine-2" read
wine_reg query "$entry" >/dev/null 2>&1 || fail "no Credential Manager entry named Quillmere/refresh-token"
! held_in_plain tok-wine-2 || fail "the token is held in plain text"
expect "erase" "ok" erase
expect "gone" "notFound" read
! wine_reg query "$entry" >/dev/null 2>&1 || fail "the entry is still in the Credential Manager"
expect "erase of nothing" "ok" erase

# An entry the store cannot read back (its secret of the wrong type): an error, not "none".
expect "write before the damage" "ok" write tok-wine-3
wine_reg add "$entry" /v Password /t REG_SZ /d damaged /f >/dev/null 2>&1
expect "damaged: read" "unavailable" read
expect "damaged: a new token replaces it" "ok" write tok-wine-4
expect "damaged: read the new one" "ok tok-wine-4" read
expect "damaged: erase" "ok" erase

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all Credential Manager cases passed"
