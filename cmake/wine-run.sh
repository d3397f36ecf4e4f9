#!/bin/sh
# Runs a Windows program under Wine. A test session (scripts/wine-session.sh) provides
# WINEPREFIX and DISPLAY for the whole run; run alone, this makes a throwaway prefix of its own.
loader=/usr/lib/wine/wine64
[ -x "$loader" ] || loader=$(command -v wine64 || command -v wine)
export WINEDEBUG="${WINEDEBUG:--all}"
if [ -n "${WINEPREFIX:-}" ]; then
  exec "$loader" "$@"
fi
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/kw-wine.XXXXXX")
export WINEPREFIX
"$loader" "$@"
status=$?
wineserver -k 2>/dev/null
rm -rf "$WINEPREFIX"
exit $status
