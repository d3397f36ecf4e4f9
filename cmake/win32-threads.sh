#!/bin/sh
# Compiler launcher of the shipped program: runs the win32-threads variant of the compiler that
# CMake was given (DIR/TRIPLET-g++-posix becomes DIR/TRIPLET-g++-win32), with the same arguments.
compiler=$1
shift
exec "${compiler%-posix}-win32" "$@"
