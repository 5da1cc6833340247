#!/usr/bin/env bash
# Long runs that the test command leaves out: the emulator under a million status requests
# from a host that reads slowly, and ten thousand open/write/read/close cycles through the
# device library. Prints memory (and descriptors) at start and end; fails when they grow.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
cd "$(repo_root)"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build_preset default >/dev/null
soak=build/default/bin/velqport_soak
"$soak" emulator "${LUT_SOAK_REQUESTS:-1000000}"
"$soak" library "${LUT_SOAK_CYCLES:-10000}"
