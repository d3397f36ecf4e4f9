#!/usr/bin/env bash
# Installs, on Debian 12 or 13, what building and testing Keelwright needs. Packages already
# present are not asked for again, so a second run on a set-up machine installs nothing and is
# quick. Every name is one that both releases' apt offers.
#
# Wine comes with its 32-bit half (wine32 from the i386 architecture) wherever this machine's
# kernel runs 32-bit programs, which a small probe decides: the program users get is 32-bit, and
# so are the simulators it serves. Where the kernel refuses them, that is said in one line and
# only the 64-bit Wine is installed; make test then reports its 32-bit steps as skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  git cmake make g++ googletest clang libclang-rt-dev clang-format clang-tidy
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine64 fonts-wine
  xvfb x11-utils imagemagick icoutils zip unzip nsis wixl locales
)

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

add_i386=0
if reason=$(bash scripts/runs-32bit.sh); then
  packages+=(wine32:i386)
  dpkg --print-foreign-architectures | grep -qx i386 || add_i386=1
else
  echo "32-bit Wine left out: $reason"
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if [ "$add_i386" = 1 ]; then
    echo "Adding the i386 architecture, for Wine's 32-bit half"
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The tests start the program on a Japanese system too, whose ANSI code page (932) takes two
# bytes for a Japanese character: Wine takes the system's language from the Unix locale, which
# must exist for that.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
  echo "Making the locale ja_JP.UTF-8"
  $sudo localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi
