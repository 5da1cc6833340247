#!/usr/bin/env bash
# The udev rule under umockdev: the printer gets the uaccess tag and mode 0660, a device of
# another product neither. udevadm writes to /run/udev, so it runs under a private /run of
# its own, where the rule is put: as root in a mount namespace, as anyone else in a user
# namespace of their own where they are root (ends with 77, "skipped", only where the kernel
# allows neither).
# Arguments: the rule file, the rule's file name as installed.
set -euo pipefail
rule=$1
name=$2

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
syspath=/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1

# A USB device of this product, as umockdev describes it.
describe() {
    cat <<DEVICE
P: ${syspath#/sys}
N: bus/usb/001/002
E: DEVNAME=/dev/bus/usb/001/002
E: DEVTYPE=usb_device
E: DRIVER=usb
E: SUBSYSTEM=usb
E: BUSNUM=001
E: DEVNUM=002
E: PRODUCT=3a7c/$1/100
A: busnum=1\n
A: devnum=2\n
A: idVendor=3a7c\n
A: idProduct=$1\n
DEVICE
}

# What udevadm test says of the device of that product, with the rule in place.
udev_test() {
    describe "$1" >"$scratch/device.umockdev"
    "${namespace[@]}" sh -c '
        mount -t tmpfs tmpfs /run &&
        mkdir -p /run/udev/rules.d &&
        cp "$1" "/run/udev/rules.d/$2" &&
        umockdev-run -d "$3" -- udevadm test --action=add "$4"' \
        sh "$rule" "$name" "$scratch/device.umockdev" "$syspath" 2>&1
}

status=0
printer=$(udev_test 7300)
if ! grep -q "^TAGS=.*:uaccess:" <<<"$printer"; then
    echo "FAIL: the printer does not get the uaccess tag"
    status=1
fi
if ! grep -q "$name:[0-9]* MODE 0660" <<<"$printer"; then
    echo "FAIL: the rule does not give the printer mode 0660"
    status=1
fi
other=$(udev_test 7301)
if grep -q "^TAGS=.*:uaccess:" <<<"$other"; then
    echo "FAIL: another product gets the uaccess tag"
    status=1
fi
if grep -q "$name:[0-9]* MODE" <<<"$other"; then
    echo "FAIL: the rule gives another product a mode"
    status=1
fi
if [ "$status" -ne 0 ]; then
    echo "--- udevadm test of the printer:"
    echo "$printer"
fi
exit "$status"
