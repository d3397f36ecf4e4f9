#!/bin/sh
# Runs a Windows program under Wine with the loader of its build: wine-run.sh 32|64 PROGRAM...
#
# The Windows-side tests change the prefix they run in, so they never run in one that their own
# session did not make. Inside a test session (scripts/wine-session.sh, which make test, make
# bench and the by-hand form below use) the program runs in the session's prefix. With another
# WINEPREFIX exported, such as the prefix that holds a simulator, it refuses, says why and exits
# with the refusal's own status (kw_refused_status, cmake/throwaway-prefix.sh). With none, it
# runs the program in a session of its own: a throwaway prefix and display, removed when the
# program ends, on Ctrl-C and kill too, or by the next session where it was killed outright.
here=$(dirname "$0")
# shellcheck source=cmake/throwaway-prefix.sh
. "$here/throwaway-prefix.sh"
case "$1" in
  32) loader=/usr/lib/wine/wine ;;
  64) loader=/usr/lib/wine/wine64 ;;
  *)
    echo "usage: wine-run.sh 32|64 PROGRAM [ARGUMENT...]" >&2
    exit 1
    ;;
esac
shift
if [ ! -x "$loader" ]; then
  echo "wine-run.sh: $loader is missing (is Wine's ${loader##*/} half installed?)" >&2
  exit 1
fi
export WINEDEBUG="${WINEDEBUG:--all}"
if [ -n "${WINEPREFIX:-}" ]; then
  if [ "${KW_TEST_PREFIX:-}" = "$WINEPREFIX" ] && [ -f "$WINEPREFIX/$kw_prefix_marker" ]; then
    exec "$loader" "$@"
  fi
  echo "wine-run.sh: not running $* in WINEPREFIX=$WINEPREFIX: the tests change the prefix they run in (both simulators' registry keys, the http protocol's command, display settings), so they run only in a throwaway prefix of their own. Unset WINEPREFIX to have one made for this run, or run make test." >&2
  exit "$kw_refused_status"
fi
exec bash "$here/../scripts/wine-session.sh" "$loader" "$@"
