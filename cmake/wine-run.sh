#!/bin/sh
# Runs a Windows program under Wine with the loader of its build: wine-run.sh 32|64 PROGRAM...
# A test session (scripts/wine-session.sh) provides WINEPREFIX and DISPLAY for the whole run;
# run alone, this makes a throwaway prefix of its own.
case "$1" in
  32) loader=/usr/lib/wine/wine ;;
  64) loader=/usr/lib/wine/wine64 ;;
  *)
    echo "usage: wine-run.sh 32|64 PROGRAM [ARGUMENT...]" >&2
    exit 2
    ;;
esac
shift
if [ ! -x "$loader" ]; then
  echo "wine-run.sh: $loader is missing (is Wine's ${loader##*/} half installed?)" >&2
  exit 1
fi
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
