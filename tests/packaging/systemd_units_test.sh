#!/usr/bin/env bash
# The metrics service and timer as installed: systemd-analyze accepts them in the installed
# tree (the program they run included), nothing enables them, the timer fires hourly once
# enabled, and the service writes where the node exporter's textfile collector reads.
#   systemd_units_test.sh ROOT UNIT_DIR
set -uo pipefail
root=$1
unit_dir=$2
service=$unit_dir/hlr7300-lut-metrics.service
timer=$unit_dir/hlr7300-lut-metrics.timer

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Man pages are looked up on this machine, not in the root; the root has no targets of
# systemd's own to depend on.
systemd-analyze verify --man=no --recursive-errors=no --root="$root" "$service" "$timer" ||
    fail "systemd-analyze verify refuses the units"

# Disabled by default: the installation links the timer nowhere.
links=$(find "$root" -path '*/systemd/*' -name '*.wants' -o -path '*/systemd/*' -type l | sort)
[ -z "$links" ] || fail "the installation enables something: $links"

setting() { sed -n "s/^$2=//p" "$1"; }
[ "$(setting "$timer" OnCalendar)" = hourly ] || fail "the timer is not hourly"
[ "$(setting "$timer" WantedBy)" = timers.target ] || fail "the timer is not enabled into timers.target"
exec_start=$(setting "$service" ExecStart)
case $exec_start in
    "hlr7300-lut-update-cli metrics --output /var/lib/prometheus/node-exporter/"*.prom) ;;
    *) fail "the service writes elsewhere than the collector's directory: $exec_start" ;;
esac
[ "$(setting "$service" Type)" = oneshot ] || fail "the service is not a oneshot"

if [ "$failures" -ne 0 ]; then
    echo "$failures failures" >&2
    exit 1
fi
echo "the metrics units verify, are not enabled and run hourly once they are"
