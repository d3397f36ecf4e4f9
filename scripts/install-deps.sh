#!/usr/bin/env bash
# Installs, on Debian 12, what building and testing Keelwright needs. Packages already present
# are not asked for again, so a second run on a set-up machine does nothing and is quick.
set -euo pipefail

packages=(
  cmake make g++ googletest clang libclang-rt-14-dev clang-format clang-tidy
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine64 fonts-wine
  xvfb x11-utils imagemagick icoutils zip
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ "${#missing[@]}" -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# wine32 is never wanted: this machine's kernel runs no 32-bit programs, and the 64-bit
# loader serves every test.
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" wine32- >/dev/null
