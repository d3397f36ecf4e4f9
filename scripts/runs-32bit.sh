#!/usr/bin/env bash
# Tells whether this machine's kernel runs 32-bit x86 programs, by running one: a 96-byte static
# i386 ELF whose only work is exit(42). It needs no library, so it fails only where the kernel
# refuses the format (no IA-32 emulation, or it is turned off). It runs from a folder where
# programs may run, so that a /tmp mounted noexec is not taken for such a kernel.
#
# Exit status 0 when it runs; otherwise 1, with the reason in one line on standard output.
# KW_REFUSE_32BIT=1 answers as a kernel without 32-bit support would, so that the set-up and
# the test summary can be tried on this path too.
set -uo pipefail

if [ "${KW_REFUSE_32BIT:-0}" = 1 ]; then
  echo "32-bit programs are treated as refused here (KW_REFUSE_32BIT=1)"
  exit 1
fi

# The probe runs from the first of these folders where programs may run: a /tmp mounted noexec
# refuses every program, whatever its format, which must not be taken for the kernel's answer.
# The repository's build folder comes first, since the native tests run their programs there.
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$root/build" 2>/dev/null
folder=""
trap '[ -n "$folder" ] && rm -rf "$folder"' EXIT
for place in "$root/build" "${XDG_RUNTIME_DIR:-}" "${TMPDIR:-}" /tmp /var/tmp /dev/shm "${HOME:-}"; do
  [ -n "$place" ] && [ -d "$place" ] && [ -w "$place" ] || continue
  folder=$(mktemp -d "$place/kw-probe32.XXXXXX" 2>/dev/null) || { folder=""; continue; }
  # A shell script runs wherever programs may run, whatever the kernel's formats.
  printf '#!/bin/sh\nexit 7\n' >"$folder/may-run"
  chmod +x "$folder/may-run"
  "$folder/may-run" 2>/dev/null
  [ $? -eq 7 ] && break
  rm -rf "$folder"
  folder=""
done
if [ -z "$folder" ]; then
  echo "no folder was found where programs may run (the build folder, XDG_RUNTIME_DIR, TMPDIR, /tmp, /var/tmp, /dev/shm and HOME are all missing, read-only or mounted noexec), so whether this kernel runs 32-bit programs is unknown"
  exit 1
fi

probe=$folder/probe32
# ELF header (52 bytes), one loadable segment (32 bytes), then: mov ebx,42; mov eax,1; int 0x80.
printf '%b' \
  '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
  '\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00' \
  '\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00' \
  '\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08' \
  '\x00\x80\x04\x08\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00' \
  '\x00\x10\x00\x00\xbb\x2a\x00\x00\x00\xb8\x01\x00\x00\x00\xcd\x80' >"$probe"
chmod +x "$probe"

"$probe" 2>/dev/null
status=$?
if [ "$status" -eq 42 ]; then
  exit 0
fi
if [ "$status" -eq 126 ]; then
  echo "this kernel does not run 32-bit programs (a 32-bit static program was refused: exec format error)"
else
  echo "this kernel does not run 32-bit programs (a 32-bit static program ended with status $status, not 42)"
fi
exit 1
