#!/usr/bin/env bash
# Runs a command inside one Wine session: a fresh WINEPREFIX made once for the run, its
# wineserver kept up until the end, and an X display of its own (Xvfb) unless told to use the
# caller's (KW_USE_DISPLAY=1). Everything is stopped and removed on the way out.
set -uo pipefail

export WINEDEBUG=-all
export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/kw-wine.XXXXXX")
xvfb_pid=""

cleanup() {
  wineserver -k 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

if [ "${KW_USE_DISPLAY:-0}" != 1 ] || [ -z "${DISPLAY:-}" ]; then
  # -displayfd picks a free display number and tells us which.
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/kw-xvfb.XXXXXX")
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
  xvfb_pid=$!
  read -r -t 20 display <"$fifo" || { echo "Xvfb did not start" >&2; rm -f "$fifo"; exit 1; }
  rm -f "$fifo"
  export DISPLAY=":$display"
fi

# Without Mono and Gecko there is nothing to download; Wine would otherwise ask.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
wineserver -p
loader=/usr/lib/wine/wine64
[ -x "$loader" ] || loader=$(command -v wine64 || command -v wine)
"$loader" wineboot -i >/dev/null 2>&1
# Debian's Wine 8 does not find its own fonts (MS Sans Serif, Tahoma, Marlett) in its data
# folder; the prefix's Fonts folder is always read, so they are linked there.
fonts="$WINEPREFIX/drive_c/windows/Fonts"
for font in /usr/share/wine/fonts/*; do
  [ -e "$font" ] && [ -d "$fonts" ] && [ ! -e "$fonts/${font##*/}" ] && ln -s "$font" "$fonts/"
done

"$@"
