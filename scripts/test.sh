#!/usr/bin/env bash
# Builds the program and its tests (under AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test, then the fuzz targets, then
# builds every benchmark (optimised, without running them: their figures need
# a quiet machine, but a change that breaks one must not go unseen).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset test >/dev/null
cmake --build --preset test
export QT_QPA_PLATFORM=offscreen
ctest --preset test "$@"
# Every parser of outside bytes under libFuzzer: its corpus replayed, then a
# fixed number of mutations from a fixed seed, so a commit's verdict does not
# depend on the machine.
bash scripts/fuzz.sh replay
cmake --preset bench >/dev/null
cmake --build --preset bench
