#!/usr/bin/env bash
# Fails when a C++ source is not in the house layout (.clang-format); prints the files.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run --Werror "${sources[@]}" 2> /tmp/veloram-format.$$; then
  grep -o '^[^:]*:[0-9]*:[0-9]*: error' /tmp/veloram-format.$$ | cut -d: -f1 | sort -u
  rm -f /tmp/veloram-format.$$
  echo "clang-format would change the files above: run clang-format -i on them"
  exit 1
fi
rm -f /tmp/veloram-format.$$
echo "format: every source is in the house layout"
