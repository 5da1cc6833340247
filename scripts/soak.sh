#!/usr/bin/env bash
# Presses Download PRESSES times (default 200) in a row against emulated printers, headless,
# alternating success, "already up to date" and a printer that is printing, and prints the
# outcomes and the tool's memory, descriptors and top-level windows at the start and end.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
cd "$(repo_root)"

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build_preset default >/dev/null
export QT_QPA_PLATFORM=offscreen
exec build/default/bin/download_soak "${1:-200}"
