#!/bin/sh
# Run inside the throwaway root by upgrade_test.sh: the packages of 1.0.0 (/tmp/old) installed
# and used, the upgrade to VERSION (/tmp/new), and the purge.
#   upgrade_scenario.sh VERSION
set -eu
version=$1
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
packages="hlr7300-lut-update hlr7300-lut-update-cli libvelqport-hlr7300 hlr7300-emulator"
timer=hlr7300-lut-metrics.timer
rule=/lib/udev/rules.d/70-hlr7300-lut-update.rules
history=/home/printer-user/.local/state/hlr7300-lut-update/history.jsonl
fail() { echo "FAILED: $*" >&2; exit 1; }

# What names us, outside the users' homes, and the links that lead nowhere.
ours() {
    find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp \
        -o -path /home -o -path /var/cache/apt -o -path /var/log \) -prune \
        -o \( -iname '*hlr7300*' -o -iname '*velqport*' \) -print | sort
}
dangling() { find /etc /usr /var -xdev -xtype l 2>/dev/null | sort; }

# One update and one check by a user, against an emulated printer.
use_the_console() {
    runuser -l printer-user -c '
        set -e
        export VELQPORT_DEVICE_DIR=$(mktemp -d) VELQPORT_BACKEND=virtual
        hlr7300-emulator >/dev/null 2>&1 &
        emulator=$!
        for _ in $(seq 100); do
            ls "$VELQPORT_DEVICE_DIR"/*/PIPE01 >/dev/null 2>&1 && break
            sleep 0.1
        done
        status=0
        hlr7300-lut-update-cli update || status=$?
        hlr7300-lut-update-cli check || true
        kill $emulator; wait $emulator || true
        rm -rf "$VELQPORT_DEVICE_DIR"
        exit $status'
}

echo "== 1.0.0"
dangling >/tmp/dangling-before
apt-get install -y -q /tmp/old/*.deb
useradd --create-home printer-user
use_the_console || fail "the update of 1.0.0 failed"
[ -s "$history" ] || fail "1.0.0 wrote no history"
cp "$history" /tmp/history-of-1.0.0
grep -q '"version"' "$history" && fail "the history of 1.0.0 has a version already"
systemctl enable "$timer"
[ -L /etc/systemd/system/timers.target.wants/$timer ] || fail "the timer was not enabled"

echo "== The upgrade to $version, standard input closed"
apt-get install -y -q /tmp/new/*.deb 0<&- >/tmp/upgrade.log 2>&1 || {
    cat /tmp/upgrade.log
    fail "the upgrade failed"
}
cat /tmp/upgrade.log
if grep -q "already the newest version" /tmp/upgrade.log; then
    fail "a package was kept"
fi
for package in $packages; do
    installed=$(dpkg-query -W -f='${Version} ${Status}' "$package")
    [ "$installed" = "$version install ok installed" ] || fail "$package: $installed"
done
[ "$(systemctl is-enabled "$timer" || true)" = enabled ] || fail "the timer is no longer enabled"
[ -f "$rule" ] || fail "the device rule $rule is gone"
head -c "$(stat -c %s /tmp/history-of-1.0.0)" "$history" | cmp -s - /tmp/history-of-1.0.0 ||
    fail "the history of 1.0.0 was changed"
runuser -l printer-user -c 'hlr7300-lut-update-cli history' >/tmp/history.txt ||
    fail "the history of 1.0.0 does not read: $(cat /tmp/history.txt)"
cat /tmp/history.txt
use_the_console || fail "the update of $version failed"
tail -n 1 "$history" | grep -q "\"version\":\"$version\"" ||
    fail "the new line does not say $version: $(tail -n 1 "$history")"

echo "== The update on plug turned on, its service's state as systemd keeps it"
hlr7300-lut-update-on-plug enable || fail "the update on plug could not be turned on"
[ "$(hlr7300-lut-update-on-plug status)" = enabled ] || fail "the update on plug is not on"
state=/var/lib/private/hlr7300-lut-update-on-plug
mkdir -p "$state/hlr7300-lut-update"
tail -n 1 "$history" >"$state/hlr7300-lut-update/history.jsonl"
ln -s private/hlr7300-lut-update-on-plug /var/lib/hlr7300-lut-update-on-plug

echo "== The purge"
# shellcheck disable=SC2086
dpkg --purge $packages
left=$(ours)
[ -z "$left" ] || fail "left after the purge: $left"
dangling >/tmp/dangling-after
new_links=$(comm -13 /tmp/dangling-before /tmp/dangling-after)
[ -z "$new_links" ] || fail "links left leading nowhere: $new_links"
[ -s "$history" ] || fail "the purge took the user's history"
echo "== upgraded and purged"
