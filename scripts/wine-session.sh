#!/usr/bin/env bash
# One Wine session: a fresh WINEPREFIX made once and marked as the tests' own, its wineserver
# kept up until the end, an X display of its own (Xvfb) unless told to use the caller's
# (KW_USE_DISPLAY=1), the locale C.UTF-8 whatever the caller's, and WINEDEBUG=-all. Everything
# is stopped and removed at the end, on Ctrl-C, SIGTERM and SIGHUP too. A session killed
# outright (SIGKILL, as CTest's time-out ends a test) runs no trap: the marker of its prefix
# names the process that owns the session and its Xvfb, and the next session to start removes
# the prefix, its wineserver with every program of it, and its Xvfb, once that owner is gone
# (kw_wine_sweep).
#
#   scripts/wine-session.sh [--arch win64|win32] COMMAND...   runs COMMAND in a session
#   source scripts/wine-session.sh; kw_wine_start win64; ...; kw_wine_stop
#
# win64 (the default) makes a 64-bit prefix with its 32-bit half (WoW64), which runs both
# builds; win32 makes a 32-bit-only prefix (WINEARCH=win32), which runs only the 32-bit one.
# Where KW_WINE_TEMPLATE_WIN64 or _WIN32 names a prefix of that kind that kw_wine_template
# made, the session copies it instead of making one: a copy is a prefix of its own (Wine keys
# its wineserver on the prefix's folder), ready in a second rather than after wineboot's.
#
# The Windows-side tests change the prefix they run in (both simulators' keys, the http
# protocol's command, display settings), so they run only in one that a session made: the
# session exports KW_TEST_PREFIX (its WINEPREFIX) and leaves the file kw_prefix_marker
# (cmake/throwaway-prefix.sh) names in it; cmake/wine-run.sh and the test program refuse any
# other prefix.

# shellcheck source=cmake/throwaway-prefix.sh
source "$(dirname "${BASH_SOURCE[0]}")/../cmake/throwaway-prefix.sh"

kw_wine_xvfb_pid=""
kw_wine_prefix=""
# The process whose end frees the session's prefix for kw_wine_sweep: the shell that started the
# session, unless set otherwise.
kw_wine_owner=""
# The prefixes that kw_wine_template made; kw_wine_stop_templates removes them.
kw_wine_templates=()

# The loader for programs of `bits` (32 or 64).
kw_wine_loader() {
  if [ "$1" = 32 ]; then echo /usr/lib/wine/wine; else echo /usr/lib/wine/wine64; fi
}

# Starts a virtual X display of `size` (WIDTHxHEIGHTxDEPTH) on a free number, which Xvfb picks
# and reports (-displayfd), and exports DISPLAY for it; kw_wine_stop stops it.
kw_xvfb_start() {
  local fifo display
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/kw-xvfb.XXXXXX")
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$fifo" 2>/dev/null &
  kw_wine_xvfb_pid=$!
  if ! read -r -t 20 display <"$fifo"; then
    echo "Xvfb did not start" >&2
    rm -f "$fifo"
    return 1
  fi
  rm -f "$fifo"
  export DISPLAY=":$display"
}

# Debian's Wine 8 does not find its own fonts (MS Sans Serif, the window's font, Tahoma,
# Marlett) in its data folder; the prefix's Fonts folder is always read, so they are linked
# there. Says so when it links any.
kw_wine_link_fonts() {
  local fonts="$1/drive_c/windows/Fonts" font linked=0
  [ -d "$fonts" ] || return 0
  for font in /usr/share/wine/fonts/*; do
    if [ -e "$font" ] && [ ! -e "$fonts/${font##*/}" ]; then
      ln -s "$font" "$fonts/" && linked=1
    fi
  done
  [ "$linked" = 1 ] && echo "Linked Wine's own fonts into $fonts"
  return 0
}

# Wine makes Windows file names into Unix ones through the Unix locale's character set: with no
# UTF-8 locale (none set at all, as in a minimal machine, a container or a service) a folder
# whose name is not ASCII cannot be made or opened. Where the locale's is not UTF-8, C.UTF-8,
# which glibc always has, is taken instead; Wine reads it as English (United States), whose
# ANSI code page is 1252. With `always`, C.UTF-8 is taken whatever the locale, so that every
# test run sees the same Windows.
kw_wine_utf8() {
  if [ "${1:-}" = always ] || [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
    unset LANGUAGE
    export LC_ALL=C.UTF-8
  fi
}

# A process for good, as "PID START": its pid and when it started (the 22nd field of
# /proc/PID/stat, in clock ticks since boot), since a pid is used again once its process ends.
# Prints nothing, and fails, where there is no such process.
kw_proc_id() {
  local pid=$1 stat
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
  # The fields after the command's name, which may hold spaces and parentheses: the 3rd onwards.
  stat=${stat##*) }
  # shellcheck disable=SC2086 # split into its fields
  set -- $stat
  [ -n "${20:-}" ] || return 1
  echo "$pid ${20}"
}

# Whether the process that kw_proc_id named "$1" still runs.
kw_proc_runs() { [ -n "$1" ] && [ "$(kw_proc_id "${1%% *}")" = "$1" ]; }

# Marks the prefix $1 as a session's: the marker names its owner, the process $2, and the Xvfb
# $3, if any, so that kw_wine_sweep can tell a killed session's prefix from a live one.
kw_wine_mark() {
  mkdir -p "$(dirname "$1/$kw_prefix_marker")"
  {
    echo "A throwaway prefix of the Keelwright tests, removed when they end."
    echo "owner=$(kw_proc_id "$2")"
  } >"$1/$kw_prefix_marker"
  [ -z "${3:-}" ] || kw_wine_mark_display "$1" "$3"
}

# Adds the Xvfb $2 to the marker of the prefix $1, for kw_wine_sweep to stop.
kw_wine_mark_display() {
  echo "display=$(kw_proc_id "$2")" >>"$1/$kw_prefix_marker"
}

# Ends the wineserver of the prefix $1 and removes the folder that Debian's wineserver keeps in
# TMPDIR for the prefix, and the prefix's file "wineserver" that names it ("wine-XXXXXX"): the
# wineserver leaves both when it ends, and even `wineserver -k` makes them where there were none.
kw_wine_remove_server() {
  local server=""
  WINEPREFIX=$1 wineserver -k 2>/dev/null
  WINEPREFIX=$1 wineserver -w 2>/dev/null
  [ -f "$1/wineserver" ] && server=$(cat "$1/wineserver" 2>/dev/null)
  [[ $server =~ ^wine-[A-Za-z0-9]+$ ]] && rm -rf "${TMPDIR:-/tmp}/$server"
  rm -f "$1/wineserver"
}

# Ends the wineserver of the prefix $1, and with it every program of the prefix, and removes the
# prefix with the wineserver's folder (kw_wine_remove_server).
kw_wine_remove_prefix() {
  [ -d "$1" ] || return 0
  kw_wine_remove_server "$1"
  rm -rf "$1"
}

# Removes what sessions killed outright left in ${TMPDIR:-/tmp}: every prefix of a session
# (kw-wine.*) or of make test's make run (kw-run.*) whose marker names an owner that no longer
# runs loses its wineserver, with every program of it, its Xvfb, and its files. A folder without
# the marker (a user's prefix), one whose owner still runs, or another user's is left alone.
kw_wine_sweep() {
  local dir marker owner display displays
  for dir in "${TMPDIR:-/tmp}"/kw-wine.* "${TMPDIR:-/tmp}"/kw-run.*; do
    marker=$dir/$kw_prefix_marker
    if [ ! -O "$dir" ] || [ ! -f "$marker" ]; then
      continue
    fi
    owner=$(sed -n 's/^owner=//p' "$marker")
    [ -n "$owner" ] || continue
    kw_proc_runs "$owner" && continue
    displays=$(sed -n 's/^display=//p' "$marker")
    kw_wine_remove_prefix "$dir"
    while read -r display; do
      if kw_proc_runs "$display" && [ "$(cat "/proc/${display%% *}/comm" 2>/dev/null)" = Xvfb ]; then
        kill "${display%% *}" 2>/dev/null
      fi
    done <<<"$displays"
    echo "Removed $dir, the prefix of a session that was killed, with its wineserver and display" >&2
  done
  return 0
}

kw_wine_stop() {
  if [ -n "$kw_wine_prefix" ]; then
    kw_wine_remove_prefix "$kw_wine_prefix"
    kw_wine_prefix=""
    unset KW_TEST_PREFIX
  fi
  if [ -n "$kw_wine_xvfb_pid" ]; then
    kill "$kw_wine_xvfb_pid" 2>/dev/null && wait "$kw_wine_xvfb_pid" 2>/dev/null
    kw_wine_xvfb_pid=""
  fi
  return 0
}

# Makes a prefix of kind $1 (win64 or win32) as kw_wine_start makes a session's, for the
# sessions that this shell and its children start to copy: exports KW_WINE_TEMPLATE_WIN64 or
# _WIN32. Its owner is this shell, which removes it with kw_wine_stop_templates.
kw_wine_template() {
  local name=KW_WINE_TEMPLATE_${1^^} prefix kw_wine_owner=$BASHPID
  unset "$name"
  prefix=$(
    trap kw_wine_stop EXIT
    kw_wine_start "$1" >&2 || exit 1
    # Whole on disk, and without the wineserver's folder, which each copy makes anew.
    kw_wine_remove_server "$WINEPREFIX"
    echo "$WINEPREFIX"
    kw_wine_prefix=""
  ) || return 1
  kw_wine_templates+=("$prefix")
  export "$name=$prefix"
}

kw_wine_stop_templates() {
  local prefix
  for prefix in "${kw_wine_templates[@]}"; do
    kw_wine_remove_prefix "$prefix"
  done
  kw_wine_templates=()
  unset KW_WINE_TEMPLATE_WIN64 KW_WINE_TEMPLATE_WIN32
}

# Runs `reg` of the session's prefix with the arguments given, quietly.
kw_wine_reg() {
  "$(kw_wine_loader "${WINEARCH#win}")" reg "$@" >/dev/null 2>&1
}

# Ends every process of the session's prefix, so that the registry is on disk, and starts the
# wineserver and the prefix's services again for what follows. The services are started here,
# not by the first test program: they outlive it, and would keep its output open (and CTest
# waiting for its end) if they were its children.
kw_wine_restart() {
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  wineserver -p
  "$(kw_wine_loader "${WINEARCH#win}")" wineboot </dev/null >/dev/null 2>&1
}

# A program of the session that crashes ends at once, with the exception's code: Wine would start
# its debugger (winedbg --auto), which holds the program, and a test waiting on it, until CTest's
# time-out. With a debugger that cannot be started and Auto set, Wine asks nothing and ends the
# program; the key is read in the view of the crashing program's bitness.
kw_wine_no_debugger() {
  local key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' view views=("")
  [ "$WINEARCH" = win64 ] && views=(/reg:64 /reg:32)
  for view in "${views[@]}"; do
    kw_wine_reg add "$key" /v Debugger /d keelwright-no-debugger.exe /f ${view:+"$view"} &&
      kw_wine_reg add "$key" /v Auto /d 1 /f ${view:+"$view"} || return 1
  done
}

# Starts the session's desktop anew at a system DPI of $1: Wine reads LogPixels when a process
# starts, and Wine 10 gives a monitor the DPI that LogPixels had when its desktop started.
kw_wine_desktop_at_dpi() {
  kw_wine_reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f || return 1
  export KW_SESSION_DPI=$1  # the DPI that the session promises its desktop starts at
  kw_wine_restart
}

# Starts a session of kind $1 (win64 or win32) and exports WINEPREFIX, WINEARCH, DISPLAY,
# WINEDEBUG, WINEDLLOVERRIDES, LC_ALL, KW_TEST_PREFIX and, where the kernel refuses 32-bit
# programs, KW_32BIT_REFUSED for it. Returns non-zero when the prefix cannot be made. First it
# removes what killed sessions left (kw_wine_sweep).
#
# The prefix is marked before it is made, so that a session killed while wineboot runs leaves
# nothing that the next one cannot tell as its own. Besides the marker, the prefix gets a
# share, \\keelwright-server\share, which Wine maps through its dosdevices/unc folder onto the
# folder C:\keelwright-share.
#
# Once the prefix is made, its processes are ended and the wineserver started again: while the
# services of a new prefix are still starting, the desktop's explorer.exe cannot start RpcSs
# (Wine 8: error 1055, the service database is locked; Wine 10 the same), fails to register
# the desktop's ShellWindows object, and no program of that desktop reaches its shell. A
# desktop started afterwards registers it, on Wine 8 and Wine 10 alike; so does one started in
# a copy of such a prefix.
kw_wine_start() {
  local arch=${1:-win64} loader refused template
  kw_wine_sweep
  kw_wine_utf8 always
  # Where the kernel runs no 32-bit programs, the tests leave out what would start one (the
  # Views group's 32-bit program and reader) and say so as a skip, with this reason.
  if refused=$(bash "$(dirname "${BASH_SOURCE[0]}")/runs-32bit.sh"); then
    unset KW_32BIT_REFUSED
  else
    export KW_32BIT_REFUSED=$refused
  fi
  export WINEDEBUG=-all
  export WINEARCH=$arch
  export WINEPREFIX
  WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/kw-wine.XXXXXX")
  kw_wine_prefix=$WINEPREFIX

  if [ "${KW_USE_DISPLAY:-0}" != 1 ] || [ -z "${DISPLAY:-}" ]; then
    kw_xvfb_start 1024x768x24 || return 1
  fi
  kw_wine_mark "$WINEPREFIX" "${kw_wine_owner:-$BASHPID}" "$kw_wine_xvfb_pid"

  # Without Mono and Gecko there is nothing to download; Wine would otherwise ask.
  export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
  template=KW_WINE_TEMPLATE_${arch^^}
  template=${!template:-}
  if [ -n "$template" ] && [ -f "$template/system.reg" ] && [ -f "$template/$kw_prefix_marker" ]; then
    # The template's marker names its owner: this session's is written again.
    cp -a "$template/." "$WINEPREFIX/" || { echo "the $arch prefix $template could not be copied" >&2; return 1; }
    kw_wine_mark "$WINEPREFIX" "${kw_wine_owner:-$BASHPID}" "$kw_wine_xvfb_pid"
  else
    loader=$(kw_wine_loader "${arch#win}")
    wineserver -p
    if ! "$loader" wineboot -i >/dev/null 2>&1; then
      echo "wineboot could not make a $arch prefix" >&2
      return 1
    fi
    mkdir -p "$WINEPREFIX/drive_c/keelwright-share" "$WINEPREFIX/dosdevices/unc/keelwright-server"
    ln -s ../../../drive_c/keelwright-share "$WINEPREFIX/dosdevices/unc/keelwright-server/share"
    kw_wine_link_fonts "$WINEPREFIX" >/dev/null
    kw_wine_no_debugger
  fi
  export KW_TEST_PREFIX=$WINEPREFIX
  kw_wine_restart
  export KW_SESSION_DPI=96  # a new prefix's LogPixels; kw_wine_desktop_at_dpi changes it
  return 0
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -uo pipefail
  arch=win64
  if [ "${1:-}" = --arch ]; then
    arch=$2
    shift 2
  fi
  trap kw_wine_stop EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM HUP
  kw_wine_start "$arch" || exit 1
  "$@"
fi
