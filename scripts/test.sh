#!/usr/bin/env bash
# Builds everything and runs every test headless: the fuzz targets for a bounded time, the
# suite under AddressSanitizer and UndefinedBehaviorSanitizer, and the suite in the normal
# build, ending with CTest's summary.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
cd "$(repo_root)"

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
export QT_QPA_PLATFORM=offscreen
# Most tests wait (on emulated printers, on the clock of a process): twice as many at once as
# there are cores keeps a small machine busy.
jobs=$((2 * $(nproc)))

echo "== Fuzzing"
build_preset fuzz
scripts/fuzz.sh "${LUT_FUZZ_SECONDS:-60}"

echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
build_preset sanitize
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --preset sanitize -j "$jobs"

echo "== Tests"
build_preset default
ctest --preset default -j "$jobs"
