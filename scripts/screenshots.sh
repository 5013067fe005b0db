#!/usr/bin/env bash
# Makes the pictures of the window in docs/window.md (docs/window-en.png, docs/window-ja.png):
# the real window under Xvfb on a 1920x1080 screen, a 1080p movie part-way analysed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${VELORAM_BUILD_DIR:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j2 --target gui_tests
mkdir -p docs
VELORAM_SCREENSHOTS=$(pwd)/docs LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 \
  xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/gui_tests" \
  --gtest_also_run_disabled_tests --gtest_filter='Screenshots.*'
ls -l docs/window-en.png docs/window-ja.png
