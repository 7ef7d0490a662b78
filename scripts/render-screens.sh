#!/usr/bin/env bash
# Renders the login window and the main window to docs/screens/*.png without
# a desktop (Qt's offscreen platform; the CJK text needs fonts-noto-cjk).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/screens -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELQA_TESTS=ON >/dev/null
cmake --build build/screens --target app_tests
mkdir -p docs/screens
VELQA_SCREENS_DIR="$PWD/docs/screens" VELQA_RESOURCES="$PWD/build/screens/resources" QT_QPA_PLATFORM=offscreen \
  ./build/screens/tests/app_tests --gtest_filter='MainFormScreensTest.*'
ls -l docs/screens
