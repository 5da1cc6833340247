#!/usr/bin/env bash
# Builds everything and runs every test headless: the fuzz targets for a bounded time, the
# suite under AddressSanitizer and UndefinedBehaviorSanitizer, the suite in the normal build,
# then the Debian packages, built once with dpkg-buildpackage, and their checks, the upgrade
# in a throwaway root the last; it ends with CTest's summary of those.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
cd "$(repo_root)"

ensure_build_dependencies
ensure_packages "${TEST_PACKAGES[@]}"
export QT_QPA_PLATFORM=offscreen
# Most tests wait (on emulated printers, on the clock of a process): twice as many at once as
# there are cores keeps a small machine busy under the sanitizers; in the normal build a test
# takes so little of a core that four times as many do (on two cores the normal suite takes
# about 60 s so, and 110 s with twice as many: the sum of its waits shared by four).
jobs=$((2 * $(nproc)))
normal_jobs=$((4 * $(nproc)))

echo "== Fuzzing"
build_preset fuzz
scripts/fuzz.sh "${LUT_FUZZ_SECONDS:-60}"

echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
build_preset sanitize
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --preset sanitize -j "$jobs"

echo "== Tests"
build_preset default
ctest --preset default -j "$normal_jobs" -LE debian-packages

scripts/build-packages.sh
echo "== Tests of the Debian packages"
LUT_REQUIRE_PACKAGES=1 ctest --preset default -j "$jobs" -L debian-packages
