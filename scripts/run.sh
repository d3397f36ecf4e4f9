#!/usr/bin/env bash
# Builds and starts Keelwright under Wine, in the user's own Wine prefix (WINEPREFIX, or Wine's
# default ~/.wine): the registry it repairs is the one that a simulator run in that prefix reads.
#
# It runs the 32-bit program, the one users get, which starts in a 64-bit prefix (with its
# 32-bit half) and in a 32-bit-only one (WINEARCH=win32) alike. Only where this machine's kernel
# does not run 32-bit programs does it fall back to the 64-bit build, and says why.
#
# With a display it simply runs the program. Without one (DISPLAY unset) it starts a virtual
# display, waits for the window, saves a screenshot under build/, closes the window and says
# where the screenshot is; a screenshot that does not show the window, wholly on the screen and
# drawn, is a failure, and says what it saw. Where the locale is not UTF-8, Wine runs in C.UTF-8,
# so that folders of any name can be picked.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/wine-session.sh

bits=32
if ! reason=$(bash scripts/runs-32bit.sh); then
  bits=64
  echo "Running the 64-bit build instead of the 32-bit one: $reason"
fi
preset=win$bits
cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" --target Keelwright >/dev/null ||
  { echo "run.sh: the $preset build failed" >&2; exit 1; }
exe=build/$preset/app/Keelwright.exe
loader=$(kw_wine_loader "$bits")
if [ ! -x "$loader" ]; then
  echo "run.sh: $loader is missing; run 'make deps' first" >&2
  exit 1
fi
export WINEDEBUG="${WINEDEBUG:--all}"
kw_wine_utf8
prefix="${WINEPREFIX:-$HOME/.wine}"

# A prefix with a SysWOW64 folder is a 64-bit one with its 32-bit half; a 32-bit-only prefix
# has none.
kind() { [ -d "$prefix/drive_c/windows/syswow64" ] && echo "64-bit" || echo "32-bit-only"; }

# A 64-bit program does not run in a 32-bit-only prefix.
if [ "$bits" = 64 ] && [ -d "$prefix/drive_c/windows" ] && [ "$(kind)" != 64-bit ]; then
  echo "run.sh: $prefix is a 32-bit-only Wine prefix, which cannot run the 64-bit build" >&2
  exit 1
fi

# A prefix is made once it has its registry: an empty folder, or one with only files put into
# drive_c, is made here.
if [ -n "${DISPLAY:-}" ]; then
  [ -f "$prefix/system.reg" ] || "$loader" wineboot -i
  kw_wine_link_fonts "$prefix"
  echo "Starting the $bits-bit Keelwright in the $(kind) Wine prefix $prefix"
  exec "$loader" "$exe"
fi

# Headless: a display of our own, and a screenshot for the user.
shot="$root/build/keelwright-window.png"
unseen="$root/build/keelwright-window-not-shown.png"
rm -f "$shot" "$unseen"
width=800
height=600
# On a Wine desktop of its own, new for each run, which draws the window's frame and caption
# for the screenshot. The prefix may run other Keelwrights (the user's own, another make run):
# this run's processes carry a mark in their environment, which Wine hands on to the programs
# that it starts, so that only they are waited for or stopped.
desktop="Keelwright-$$"
mark="KW_RUN=$$-$(date +%s%N)"

# The Unix process ids of this run's processes whose command line matches the extended regular
# expression $1; with $2 = program, only its first word (the program) is matched.
own_processes() {
  local p line
  for p in /proc/[0-9]*; do
    tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qxF "$mark" || continue
    if [ "${2:-}" = program ]; then
      line=$(tr '\0' '\n' 2>/dev/null <"$p/cmdline" | head -n 1)
    else
      line=$(tr '\0' ' ' 2>/dev/null <"$p/cmdline")
    fi
    grep -qiE "$1" <<<"$line" && echo "${p#/proc/}"
  done
}
# This run's Keelwright: the program itself, not the explorer that started it.
own_keelwright() { own_processes 'keelwright\.exe *$' program; }

# However the run ends, Ctrl-C and kill too: this run's Keelwright and the explorers of its
# desktop, where still there, are ended (never another program of the prefix, nor the services
# and wineserver that the prefix's other programs share), and the display is stopped. The
# prefix is the caller's and stays; where it carries the tests' marker (make test's throwaway
# prefix, which make test removes), the display is named in it, so that even a run killed
# outright leaves no display that the next test session does not stop.
stop_run() {
  local pids
  pids=$(own_processes "keelwright\\.exe|/desktop=$desktop")
  # shellcheck disable=SC2086 # pids
  [ -z "$pids" ] || kill -KILL $pids 2>/dev/null
  kw_wine_stop
}
trap stop_run EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
kw_xvfb_start "${width}x${height}x24" || exit 1
[ -f "$prefix/$kw_prefix_marker" ] && kw_wine_mark_display "$prefix" "$kw_wine_xvfb_pid"

# Nobody can answer Wine's offer to install Mono or Gecko here.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
[ -f "$prefix/system.reg" ] || "$loader" wineboot -i >/dev/null 2>&1
kw_wine_link_fonts "$prefix"
echo "No display: running the $bits-bit Keelwright on the virtual display $DISPLAY, in the $(kind) Wine prefix $prefix"
# The desktop is the 64-bit explorer's wherever the prefix has one: Wine 10's 32-bit explorer
# of a 64-bit prefix makes a broken virtual desktop (1024x768 whatever is asked, its windows
# 600 pixels low, all black). The 64-bit explorer starts the 32-bit program all the same.
desktop_loader=$loader
[ "$(kind)" = 64-bit ] && desktop_loader=$(kw_wine_loader 64)
env "$mark" "$desktop_loader" explorer /desktop="$desktop",${width}x$height "$exe" 2>/dev/null &
launcher=$!

# The window's size and place on the screen, as "WIDTH HEIGHT X Y": Wine gives each top-level
# window of its desktop an X window, which xwininfo lists with its size, its place in the
# desktop and its place on the screen ("506x269+147+165  +147+165").
window_place() {
  local line
  line=$(xwininfo -root -tree 2>/dev/null | grep -m 1 '"Keelwright": (') || return 1
  [[ $line =~ ([0-9]+)x([0-9]+)[-+][0-9]+[-+][0-9]+\ +([-+][0-9]+)([-+][0-9]+)$ ]] || return 1
  echo "${BASH_REMATCH[1]} ${BASH_REMATCH[2]} $((BASH_REMATCH[3])) $((BASH_REMATCH[4]))"
}
window_shown() { [ -n "$(window_place)" ]; }
# Whether the window of window_place's "WIDTH HEIGHT X Y" lies wholly on the screen.
on_screen() {
  [ $# -eq 4 ] && (($3 >= 0 && $4 >= 0 && $3 + $1 <= width && $4 + $2 <= height))
}

# A first run in a new prefix sets the prefix up first, which takes a while.
shown=0
for _ in $(seq 1 240); do
  if window_shown; then
    shown=1
    break
  fi
  if ! kill -0 "$launcher" 2>/dev/null; then
    break
  fi
  sleep 0.5
done
if [ "$shown" != 1 ]; then
  echo "run.sh: the Keelwright window did not appear" >&2
  exit 1
fi
# It may show before it takes its place: wait for it to lie on the screen.
place=""
for _ in $(seq 1 20); do
  place=$(window_place)
  # shellcheck disable=SC2086 # four numbers
  on_screen $place && break
  sleep 0.5
done
sleep 1  # let it finish drawing

# The screenshot counts only if it shows the window: on the screen, and drawn (a window of one
# colour shows nothing). Otherwise what the screen showed is kept under another name.
mkdir -p "$(dirname "$shot")"
import -window root "$unseen"
place=$(window_place)
problem=""
# shellcheck disable=SC2086 # four numbers
if [ -z "$place" ]; then
  problem="the window was gone when the screenshot was taken"
elif ! on_screen $place; then
  read -r w h x y <<<"$place"
  problem="the window (${w}x$h at $x,$y) is not wholly on the ${width}x$height screen"
else
  read -r w h x y <<<"$place"
  colours=$(convert "$unseen" -crop "${w}x$h+$x+$y" +repage -format %k info: 2>/dev/null)
  if [ "${colours:-0}" -le 1 ]; then
    problem="the window (${w}x$h at $x,$y) is all one colour in it"
  fi
fi
# And it shows the program of $bits bits: its process runs Wine's loader of that many bits
# (wine-preloader or wine, wine64-preloader or wine64).
if [ -z "$problem" ]; then
  runner=""
  for pid in $(own_keelwright); do
    runner=$(readlink "/proc/$pid/exe" 2>/dev/null)
  done
  case "${runner##*/}" in
    wine64*) shown_bits=64 ;;
    wine*) shown_bits=32 ;;
    *) shown_bits="" ;;
  esac
  if [ "$shown_bits" != "$bits" ]; then
    problem="the window's program runs under ${runner:-no loader that could be found}, not the $bits-bit loader"
  else
    echo "The window is the $bits-bit Keelwright's (its process runs ${runner##*/})"
  fi
fi
[ -z "$problem" ] && mv "$unseen" "$shot"

# Close the window as a user would (WM_CLOSE). taskkill has to run on this run's Wine desktop
# to reach it, and without /f it closes only the windows that it finds there: the Keelwrights
# on other desktops of the prefix keep theirs. Its launcher lingers a while, so only the window
# is waited for.
env "$mark" "$desktop_loader" explorer /desktop="$desktop" taskkill /im Keelwright.exe >/dev/null 2>&1 &
for _ in $(seq 1 20); do
  window_shown || break
  sleep 0.5
done
if window_shown; then
  # It did not close: this run's Keelwright alone is ended, never another in the prefix.
  pids=$(own_keelwright)
  echo "run.sh: the window did not close; ending this run's Keelwright (${pids:-not found})" >&2
  [ -n "$pids" ] && kill -KILL $pids 2>/dev/null
fi
# Give this run's own Wine processes (the program, the explorers of its desktop) a moment to
# end before the display goes; the prefix's other programs are not waited for.
for _ in $(seq 1 20); do
  [ -z "$(own_processes "keelwright\\.exe|/desktop=$desktop")" ] && break
  sleep 0.5
done

if [ -n "$problem" ]; then
  echo "run.sh: the screenshot does not show the Keelwright window: $problem. What the screen showed: $unseen" >&2
  exit 1
fi
echo "Screenshot of the window: $shot"
