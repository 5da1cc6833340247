#!/usr/bin/env bash
# The window program's window under a real X server (Xvfb): its class in WM_CLASS is the one
# its desktop entry is matched by, the desktop id or the entry's StartupWMClass, so that a
# shell puts the window with its launcher.
#   window_class_test.sh PROGRAM DESKTOP_FILE
set -uo pipefail
program=$1
desktop_file=$2

scratch=$(mktemp -d)
xvfb_pid=""
tool_pid=""
bus_pid=""
finish() {
    [ -n "$tool_pid" ] && kill "$tool_pid" 2>/dev/null && wait "$tool_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null && wait "$bus_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap finish EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for tool in Xvfb xwininfo xprop dbus-daemon; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

# A display of its own: Xvfb picks a free number and writes it once it accepts clients.
mkfifo "$scratch/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$scratch/display" \
    >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 30 number <"$scratch/display" || fail "Xvfb did not start: $(cat "$scratch/xvfb.log")"
export DISPLAY=:$number

# A session bus of its own, at an address in the scratch directory: a program on X11 that
# finds none may start one itself, with its socket in /tmp.
dbus-daemon --session --nofork --nopidfile --address="unix:path=$scratch/bus" \
    >"$scratch/bus.log" 2>&1 &
bus_pid=$!
for _ in $(seq 300); do
    [ -S "$scratch/bus" ] && break
    kill -0 "$bus_pid" 2>/dev/null || fail "dbus-daemon ended: $(cat "$scratch/bus.log")"
    sleep 0.1
done
[ -S "$scratch/bus" ] || fail "dbus-daemon did not listen: $(cat "$scratch/bus.log")"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/bus"

# The program's lock against a second copy lands in the scratch directory's cache: no base
# of runtime directories is there.
mkdir -m 700 "$scratch/run" "$scratch/devices" "$scratch/home"
env -u LD_LIBRARY_PATH -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$scratch/run" \
    HLR7300_RUN_USER_BASE="$scratch/run-user" \
    HOME="$scratch/home" XDG_CACHE_HOME="$scratch/home/.cache" \
    VELQPORT_BACKEND=virtual VELQPORT_DEVICE_DIR="$scratch/devices" \
    "$program" >"$scratch/tool.log" 2>&1 &
tool_pid=$!

# The program's viewable top-level window, found by its process id.
window=""
for _ in $(seq 600); do
    kill -0 "$tool_pid" 2>/dev/null || fail "$program ended: $(cat "$scratch/tool.log")"
    for candidate in $(xwininfo -root -children | awk '/^ +0x/ { print $1 }'); do
        xwininfo -id "$candidate" | grep -q "Map State: IsViewable" || continue
        if xprop -id "$candidate" _NET_WM_PID | grep -q "= $tool_pid\$"; then
            window=$candidate
        fi
    done
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "no window of $program appeared: $(cat "$scratch/tool.log")"

# WM_CLASS(STRING) = "instance", "class"
class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
[ -n "$class" ] || fail "window $window has no WM_CLASS: $(xprop -id "$window" WM_CLASS)"

desktop_id=$(basename "$desktop_file" .desktop)
startup_class=$(sed -n 's/^StartupWMClass=//p' "$desktop_file")
if [ "$class" = "$desktop_id" ]; then
    echo "WM_CLASS class $class is the desktop id"
elif [ -n "$startup_class" ] && [ "$class" = "$startup_class" ]; then
    echo "WM_CLASS class $class is the desktop entry's StartupWMClass"
else
    fail "WM_CLASS class \"$class\" is neither the desktop id \"$desktop_id\" nor the entry's" \
         "StartupWMClass \"$startup_class\""
fi
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop_file")
[ "$exec_program" = "$(basename "$program")" ] ||
    fail "the desktop entry starts $exec_program, not $(basename "$program")"
