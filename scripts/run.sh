#!/usr/bin/env bash
# Builds the tool and runs it against an emulated printer, which it starts for the run and
# stops afterwards. Arguments are passed to the emulator (scripts/run.sh --help lists them).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
cd "$(repo_root)"

# --console: one update with the console program instead, which needs no display.
console=false
help=false
emulator_args=()
for argument in "$@"; do
    case $argument in
        --console) console=true ;;
        --help | -h) help=true ;;
        *) emulator_args+=("$argument") ;;
    esac
done
set -- "${emulator_args[@]+"${emulator_args[@]}"}"

if $help; then
    cat <<'HELP'
Usage: scripts/run.sh [--console] [EMULATOR OPTION]...
Builds the tool and runs it against an emulated printer, started for the run and stopped
afterwards, in a device directory of its own; the run's history is kept in a scratch
directory of its own too, removed at the end, never the user's.

  --console   one update with the console program instead of the window, which needs
              no display (the window needs one: DISPLAY or WAYLAND_DISPLAY)
  --help      this help, and the emulator's options below

Every other argument goes to the emulator and chooses the printer's state, for example
scripts/run.sh --menu or scripts/run.sh --console --up-to-date.

HELP
    ensure_build_dependencies
    build_programs hlr7300-emulator >/dev/null
    echo "The emulator's options (build/default/bin/hlr7300-emulator --help):"
    echo
    exec build/default/bin/hlr7300-emulator --help
fi

if ! $console && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display to show the tool on (DISPLAY is not set): run this from a desktop session, or run one update with the console program instead: scripts/run.sh --console" >&2
    exit 2
fi

ensure_build_dependencies
# Only what this run starts (the device library comes with either program).
if $console; then
    build_programs hlr7300-lut-update-cli hlr7300-emulator
else
    build_programs hlr7300-lut-update hlr7300-emulator
fi

bin=build/default/bin
# The run's own scratch directory: the device directory, and the history of the demo's
# updates, which are no updates of the user's.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/hlr7300-run.XXXXXX")
chmod 700 "$scratch"
devices=$scratch/devices
mkdir -m 700 "$devices"
export VELQPORT_DEVICE_DIR=$devices
export XDG_STATE_HOME=$scratch/state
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
    rm -rf "$scratch"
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
