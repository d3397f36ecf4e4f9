# shellcheck shell=sh disable=SC2034 # read by the scripts that source it
# What marks a Wine prefix as one that a test session made, and the exit status with which a
# test run refuses any other prefix: sourced by scripts/wine-session.sh and cmake/wine-run.sh,
# so that both spell them here only, and read by tests/CMakeLists.txt for the test program,
# which looks for the same file on its drive C: and refuses with the same status (2: neither 0
# nor 1, which GoogleTest gives, nor what Wine's loader gives for a program it cannot start).
# Plain NAME=value lines, which sh and bash read alike.
kw_prefix_marker=drive_c/keelwright-throwaway-prefix
kw_refused_status=2
