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
    echo "No display to show the tool on (DISPLAY is not set): run this from a desktop session, or run one update with the console program instead: scripts/run.sh --console" >&2
    exit 2
fi

ensure_packages "${BUILD_PACKAGES[@]}"
# Only what this run starts (the device library comes with either program).
if $console; then
    build_programs hlr7300-lut-update-cli hlr7300-emulator
else
    build_programs hlr7300-lut-update hlr7300-emulator
fi

bin=build/default/bin
devices=$(mktemp -d "${TMPDIR:-/tmp}/hlr7300-devices.XXXXXX")
chmod 700 "$devices"
export VELQPORT_DEVICE_DIR=$devices
# The emulated printer alone: a USB printer plugged into this machine stays out of the run.
export VELQPORT_BACKEND=virtual

# The tool runs in the background and the script waits for it, so that a signal to the
# script is handled at once (bash runs a trap only once the foreground command has ended):
# it stops the tool, then the emulator, and ends with 128 + the signal's number.
tool_pid=""
emulator_pid=""
stop() {
    if [ -n "$1" ]; then
        kill -TERM "$1" 2>/dev/null || true
        wait "$1" 2>/dev/null || true
    fi
}
cleanup() {
    stop "$tool_pid"
    stop "$emulator_pid"
    rm -rf "$devices"
}
trap cleanup EXIT
trap "exit 129" HUP
trap "exit 130" INT
trap "exit 143" TERM

# Runs the program in the background and waits for it; its exit status.
run_tool() {
    "$@" &
    tool_pid=$!
    local status=0
    wait "$tool_pid" || status=$?
    tool_pid=""
    return "$status"
}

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
    run_tool "$bin/hlr7300-lut-update-cli" update || status=$?
    echo "hlr7300-lut-update-cli update ended with exit status $status (see: $bin/hlr7300-lut-update-cli --help)"
    exit "$status"
fi
run_tool "$bin/hlr7300-lut-update"
