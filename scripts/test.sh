#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite. The GUI tests start their own Xvfb.
# Arguments go to ctest; without any, the tests that need no display run two at a
# time, then the window's tests one at a time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
start=$(date +%s)
scripts/build.sh
echo "== built in $(( $(date +%s) - start )) s"
cd build
if [ "$#" -gt 0 ]; then
  exec ctest --output-on-failure --timeout 900 "$@"
fi
display='^gui_|^installed_program$'
start=$(date +%s)
status=0
ctest --output-on-failure --timeout 900 -j2 -E "$display" || status=$?
echo "== tests without a display: $(( $(date +%s) - start )) s"
start=$(date +%s)
ctest --output-on-failure --timeout 900 -R "$display" || status=$?
echo "== the window's tests: $(( $(date +%s) - start )) s"
exit "$status"
