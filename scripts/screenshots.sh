#!/usr/bin/env bash
# Builds what is needed and saves screenshots of the three windows, each shown on a
# virtual X display (Xvfb): the main window, the progress window over it and the About box
# over it.
#
#   scripts/screenshots.sh [OUTPUT_DIR]      (default: build/screenshots)
#
# LUT_BUILD_DIR chooses the build directory (default: build/default, the default preset).
# Xvfb draws no window frames, so the shots show the windows' client areas; without a
# window manager to report frame sizes, Qt also places an owned window a little above the
# centre of its owner.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
cd "$(repo_root)"

output=${1:-build/screenshots}
build_dir=${LUT_BUILD_DIR:-build/default}

ensure_packages "${BUILD_PACKAGES[@]}" libgtest-dev libgmock-dev xvfb xauth

if [ "$build_dir" = build/default ]; then
    cmake --preset default >/dev/null
else
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build_dir" --target ui_screenshots

mkdir -p "$output"
# A display of its own for the run, whatever DISPLAY says; the program ends by itself and
# timeout bounds it if a window never shows.
QT_QPA_PLATFORM=xcb timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" \
    "$build_dir/bin/ui_screenshots" "$output"
