#!/usr/bin/env bash
# Builds the tool and runs it against an emulated printer, which it starts for the run and
# stops afterwards. Arguments are passed to the emulator (see: build/default/bin/hlr7300-emulator --help).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
cd "$(repo_root)"

# --console: one update with the console program instead, which needs no display.
console=false
emulator_args=()
for argument in "$@"; do
    if [ "$argument" = "--console" ]; then
        console=true
    else
        emulator_args+=("$argument")
    fi
done
set -- "${emulator_args[@]+"${emulator_args[@]}"}"

if ! $console && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display to show the tool on (DISPLAY is not set): run this from a desktop session, or under a virtual X server: sudo apt-get install xvfb xauth && xvfb-run -a scripts/run.sh" >&2
    exit 2
fi

ensure_packages "${BUILD_PACKAGES[@]}"
build_preset default

bin=build/default/bin
devices=$(mktemp -d "${TMPDIR:-/tmp}/hlr7300-devices.XXXXXX")
chmod 700 "$devices"
export VELQPORT_DEVICE_DIR=$devices
# The emulated printer alone: a USB printer plugged into this machine stays out of the run.
export VELQPORT_BACKEND=virtual

emulator_pid=""
cleanup() {
    if [ -n "$emulator_pid" ]; then
        kill -TERM "$emulator_pid" 2>/dev/null || true
        wait "$emulator_pid" 2>/dev/null || true
    fi
    rm -rf "$devices"
}
trap cleanup EXIT
trap "exit 130" INT TERM HUP

if [ -x "$bin/hlr7300-emulator" ]; then
    "$bin/hlr7300-emulator" "$@" &
    emulator_pid=$!
    # Wait (at most 5 s) until the printer is attached; an emulator that ended at once (its
    # --help, a wrong option) ends the run with its status.
    for _ in $(seq 50); do
        if compgen -G "$devices/*/PIPE01" >/dev/null; then break; fi
        if ! kill -0 "$emulator_pid" 2>/dev/null; then
            status=0
            wait "$emulator_pid" || status=$?
            emulator_pid=""
            exit "$status"
        fi
        sleep 0.1
    done
fi

if $console; then
    status=0
    "$bin/hlr7300-lut-update-cli" update || status=$?
    echo "hlr7300-lut-update-cli update ended with exit status $status (see: $bin/hlr7300-lut-update-cli --help)"
    exit "$status"
fi
"$bin/hlr7300-lut-update"
