#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite. The GUI tests start their own Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
cd build
ctest --output-on-failure --timeout 900 "$@"
