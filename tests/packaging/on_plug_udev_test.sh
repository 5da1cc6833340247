#!/usr/bin/env bash
# The update on plug as installed, under umockdev: with the switch off, the printer's arrival
# asks systemd for nothing; turned on (by the installed switch, against a root of the test's
# own), the addition of the printer's USB device asks for its service instance, and a change,
# a removal, another product and the device's interface ask for nothing; turned off again,
# the arrival asks for nothing. udevadm writes to /run/udev, so it runs under a private /run
# of its own, which gets the installed rules and the switch's: as root in a mount namespace,
# as anyone else in a user namespace where they are root (ends with 77, "skipped", only where
# the kernel allows neither).
#   on_plug_udev_test.sh ROOT RULES_DIR
set -uo pipefail
root=$1
rules=$root$2
switch=$root/usr/bin/hlr7300-lut-update-on-plug

namespace=(unshare -m)
if [ "$(id -u)" -ne 0 ]; then
    namespace=(unshare -r -m)
fi
if ! "${namespace[@]}" true 2>/dev/null; then
    echo "needs mount namespaces (${namespace[*]} fails here)"
    exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The machine the switch acts on: a root of the test's own.
machine=$scratch/machine
mkdir -p "$machine"
device=/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1
unit=hlr7300-lut-update-on-plug@1-1.service

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# A USB device of that product, as umockdev describes it, with its interface 1-1:1.0; a
# product "7301+" is 7301 with the switch's property already in its event, so that the
# package's rule shows its own match of the product.
describe() {
    local property="E: MAJOR=189"
    if [ "${1%+}" != "$1" ]; then
        property="E: HLR7300_LUT_UPDATE_ON_PLUG=enabled"
    fi
    set -- "${1%+}"
    cat <<DEVICE
P: ${device#/sys}
N: bus/usb/001/002
E: DEVNAME=/dev/bus/usb/001/002
E: DEVTYPE=usb_device
E: DRIVER=usb
E: SUBSYSTEM=usb
E: BUSNUM=001
E: DEVNUM=002
E: PRODUCT=3a7c/$1/100
$property
A: busnum=1\n
A: devnum=2\n
A: idVendor=3a7c\n
A: idProduct=$1\n
H: descriptors=12011001000000403C7A${1:2:2}${1:0:2}0001010203010902200001010080FA0904000002FF0000000705010200020007058102000200

P: ${device#/sys}/1-1:1.0
E: DEVTYPE=usb_interface
E: SUBSYSTEM=usb
E: PRODUCT=3a7c/$1/100
E: INTERFACE=255/0/0
A: bInterfaceClass=ff\n
A: bInterfaceNumber=00\n
DEVICE
}

# What udevadm test says of that event of that product's device (or its interface), with the
# installed rules and whatever the switch has written under the machine's /etc.
udev_test() {
    local action=$1 product=$2 syspath=$3
    describe "$product" >"$scratch/device.umockdev"
    "${namespace[@]}" sh -c '
        mount -t tmpfs tmpfs /run &&
        mkdir -p /run/udev/rules.d &&
        cp "$1"/*.rules /run/udev/rules.d/ &&
        for rule in "$2"/etc/udev/rules.d/*.rules; do
            [ ! -e "$rule" ] || cp "$rule" /run/udev/rules.d/
        done &&
        umockdev-run -d "$3" -- udevadm test --action="$4" "$5"' \
        sh "$rules" "$machine" "$scratch/device.umockdev" "$action" "$syspath" 2>&1
}

# Whether the output asks for the service instance, as a word of SYSTEMD_WANTS.
asks() { grep -Eq "^SYSTEMD_WANTS=(.* )?$unit( |$)" <<<"$1"; }

# Every case also shows that the rules parsed: udevadm test exits 0 all the same.
check_parsed() {
    if grep -E '^[^ ]*\.rules:[0-9]+ ' <<<"$1" >&2; then
        fail "a rule does not parse ($2)"
    fi
}

switch_to() {
    "$switch" --root "$machine" "$1" 2>/dev/null || fail "$1 fails"
}
status_is() {
    local said
    said=$("$switch" --root "$machine" status)
    local code=$?
    [ "$said $code" = "$1" ] || fail "status says '$said' with $code, not '$1'"
}

# Off, as installed.
status_is "disabled 3"
output=$(udev_test add 7300 "$device")
check_parsed "$output" "off"
grep -q "^DEVNAME=/dev/bus/usb/001/002" <<<"$output" || fail "udevadm test did not see the printer: $output"
asks "$output" && fail "the switch off, the printer's arrival asks for $unit"
grep -q "^TAGS=.*:systemd:" <<<"$output" && fail "the switch off, the printer is handed to systemd"

# On.
switch_to enable
status_is "enabled 0"
output=$(udev_test add 7300 "$device")
check_parsed "$output" "on"
asks "$output" || fail "the switch on, the printer's arrival does not ask for $unit: $output"
grep -q "^TAGS=.*:systemd:" <<<"$output" || fail "the switch on, the printer is not handed to systemd"
grep -q "^TAGS=.*:uaccess:" <<<"$output" || fail "the device rule no longer gives the printer uaccess"
# Enabling twice is enabling.
switch_to enable
status_is "enabled 0"

while read -r action product syspath what; do
    output=$(udev_test "$action" "$product" "$syspath")
    check_parsed "$output" "$what"
    asks "$output" && fail "the switch on, $what asks for $unit"
    grep -q "^SYSTEMD_WANTS=.*hlr7300" <<<"$output" && fail "the switch on, $what asks for a service"
done <<CASES
change 7300 $device a change of the printer
remove 7300 $device the printer's removal
add 7301 $device another product's arrival
add 7301+ $device another product's arrival with the switch's property
add 7300 $device/1-1:1.0 the printer's interface
CASES

# Off again: the next arrival is left alone.
switch_to disable
status_is "disabled 3"
output=$(udev_test add 7300 "$device")
asks "$output" && fail "turned off again, the printer's arrival asks for $unit"
[ -z "$(find "$machine" -type f)" ] || fail "disable leaves files behind: $(find "$machine" -type f)"
switch_to disable
status_is "disabled 3"

if [ "$failures" -ne 0 ]; then
    echo "$failures failures" >&2
    exit 1
fi
echo "the printer's arrival asks for $unit only while the switch is on, and only its addition"
