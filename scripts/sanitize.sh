#!/usr/bin/env bash
# Builds the core tests with AddressSanitizer, LeakSanitizer and UBSan into build-asan/
# and runs them. Any memory error, leak or undefined behaviour fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

build=${VELORAM_ASAN_BUILD_DIR:-build-asan}
# GCC leaves float-to-int overflow out of "undefined"; the detection filter and the
# export convert untrusted floats, so it is asked for by name.
flags="-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer"
flags+=" -fno-sanitize-recover=undefined,float-cast-overflow"
# Debug compiles fastest; the slow parts (OpenCV, FFmpeg) are uninstrumented system
# libraries and run at full speed either way.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug \
  -DVELORAM_GUI=OFF -DVELORAM_BENCH=OFF -DVELORAM_TESTS=ON \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_init_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cmake --build "$build" -j2 --target core_tests veloram_resources

cd "$build"
# Only the core tests are built here; veloram-batch's tests run in the main build. The
# ground-truth movies (seconds of 720p, 1080p and 4K through the whole analysis) run
# in the main build too: here they would take most of the stage for code the short
# movies already take through every path.
ctest --output-on-failure --timeout 900 -j2 -E "NOT_BUILT|^batch_|GroundTruth" "$@"
