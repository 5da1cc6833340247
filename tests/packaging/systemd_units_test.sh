#!/usr/bin/env bash
# The metrics service and timer and the on-plug service as installed: systemd-analyze accepts
# them in the installed tree (the programs they run included; the template through an
# instance), nothing enables them, the timer fires hourly once enabled, the metrics service
# writes where the node exporter's textfile collector reads and reads the on-plug service's
# history, and both services' sandboxing scores in systemd's OK band or better.
#   systemd_units_test.sh ROOT UNIT_DIR
set -uo pipefail
root=$1
unit_dir=$2
service=$unit_dir/hlr7300-lut-metrics.service
timer=$unit_dir/hlr7300-lut-metrics.timer
on_plug=$unit_dir/hlr7300-lut-update-on-plug@.service
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A template is verified through an instance of it, beside nothing else of the root's.
instance=$scratch/hlr7300-lut-update-on-plug@1-1.service
cp "$on_plug" "$instance"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Man pages are looked up on this machine, not in the root; the root has no targets of
# systemd's own to depend on.
systemd-analyze verify --man=no --recursive-errors=no --root="$root" "$service" "$timer" ||
    fail "systemd-analyze verify refuses the units"
verified=$(systemd-analyze verify --man=no --recursive-errors=no --root="$root" "$instance" 2>&1) ||
    fail "systemd-analyze verify refuses the on-plug service: $verified"
[ -z "$verified" ] || fail "systemd-analyze verify complains of the on-plug service: $verified"

# Disabled by default: the installation links the timer nowhere.
links=$(find "$root" -path '*/systemd/*' -name '*.wants' -o -path '*/systemd/*' -type l | sort)
[ -z "$links" ] || fail "the installation enables something: $links"

setting() { sed -n "s/^$2=//p" "$1"; }
[ "$(setting "$timer" OnCalendar)" = hourly ] || fail "the timer is not hourly"
[ "$(setting "$timer" WantedBy)" = timers.target ] || fail "the timer is not enabled into timers.target"
exec_start=$(setting "$service" ExecStart)
# The value of an option of the metrics command line.
option() { sed -n "s/.* $1 \([^ ]*\).*/\1/p" <<<"$exec_start"; }
case $exec_start in
    "hlr7300-lut-update-cli metrics "*) ;;
    *) fail "the service runs something else than metrics: $exec_start" ;;
esac
case $(option --output) in
    /var/lib/prometheus/node-exporter/*.prom) ;;
    *) fail "the service writes elsewhere than the collector's directory: $exec_start" ;;
esac
[ "$(setting "$service" Type)" = oneshot ] || fail "the service is not a oneshot"

# The metrics read the history the on-plug service keeps: its state directory (below
# /var/lib/private for a dynamic user), its XDG_STATE_HOME there, the history in that.
state_directory=$(setting "$on_plug" StateDirectory)
[ "$(setting "$on_plug" DynamicUser)" = yes ] || fail "the on-plug service has no user of its own"
grep -qx "Environment=XDG_STATE_HOME=%S/$state_directory" "$on_plug" ||
    fail "the on-plug service keeps its history outside its state directory"
[ "$(option --history-file)" = "/var/lib/private/$state_directory/hlr7300-lut-update/history.jsonl" ] ||
    fail "the metrics do not read the on-plug service's history: $exec_start"
# The printer's node is reached through the group the device rule gives it, and only USB
# device nodes are.
device_group=$(sed -n 's/.*GROUP="\([^"]*\)".*/\1/p' "$root"/usr/lib/udev/rules.d/70-hlr7300-lut-update.rules)
[ -n "$device_group" ] && [ "$(setting "$on_plug" SupplementaryGroups)" = "$device_group" ] ||
    fail "the on-plug service is not in the group of the printer's node ($device_group)"
for unit in "$service" "$on_plug"; do
    [ "$(setting "$unit" DevicePolicy)" = closed ] && [ "$(setting "$unit" DeviceAllow)" = "char-usb_device rw" ] ||
        fail "$(basename "$unit") reaches other devices than USB ones"
    [ "$(setting "$unit" PrivateNetwork)" = yes ] || fail "$(basename "$unit") has a network"
done
# Each try that is to be tried again ends 75, which alone makes systemd start it again; no
# start limit refuses a printer plugged in again.
[ "$(setting "$on_plug" RestartForceExitStatus)" = 75 ] && [ -z "$(setting "$on_plug" Restart)" ] ||
    fail "the on-plug service is started again on other statuses than 75"
[ "$(setting "$on_plug" StartLimitIntervalSec)" = 0 ] ||
    fail "a start limit may refuse the on-plug service"
[ -z "$(sed -n '/^\[Install\]/p' "$on_plug")" ] || fail "the on-plug service can be enabled"

# Sandboxing: the exposure systemd-analyze gives each service, in its OK band or better.
for unit in "$service" "$instance"; do
    verdict=$(systemd-analyze security --offline=yes --root="$root" "$unit" 2>&1 | tail -n 1)
    case $verdict in
        *" SAFE "* | *" OK "*) echo "$verdict" ;;
        *) fail "$(basename "$unit") is exposed: $verdict" ;;
    esac
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failures" >&2
    exit 1
fi
echo "the metrics units and the on-plug service verify, are not enabled and are sandboxed"
