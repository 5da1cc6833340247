#include "cli/on_plug_switch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/system/replaced_file.h"
#include "platform/system/spawned_process.h"
#include "printer_ids.h"

namespace fs = std::filesystem;

namespace {

std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value & 0xFFFFu);
    return text;
}

// udevadm where Debian keeps it; never looked up on PATH.
std::string UdevadmPath() {
    for (const char* path : {"/usr/bin/udevadm", "/bin/udevadm"}) {
        if (::access(path, X_OK) == 0) {
            return path;
        }
    }
    return {};
}

}  // namespace

std::string OnPlugSwitchRuleText() {
    return std::string(
               "# Written by hlr7300-lut-update-on-plug enable, removed by its disable: the\n"
               "# HLR7300 printer is updated as it is plugged in. Do not edit; run disable.\n") +
           "SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"" +
           Hex4(LUT_PRINTER_VENDOR_ID) + "\", ATTR{idProduct}==\"" + Hex4(LUT_PRINTER_PRODUCT_ID) +
           "\", ENV{" + kOnPlugProperty + "}=\"" + kOnPlugPropertyValue + "\"\n";
}

OnPlugSwitch::OnPlugSwitch(std::string root) : root(std::move(root)) {}

std::string OnPlugSwitch::RulePath() const {
    return (fs::path(root) / kOnPlugSwitchRule).string();
}

bool OnPlugSwitch::Enabled() const {
    struct stat status {};
    return ::lstat(RulePath().c_str(), &status) == 0;
}

bool OnPlugSwitch::Enable() {
    const fs::path path = RulePath();
    std::error_code failure;
    fs::create_directories(path.parent_path(), failure);
    if (failure) {
        error = "cannot make " + path.parent_path().string() + ": " + failure.message();
        return false;
    }
    // Put in place whole, so that udev never reads half a rule; what stands there already
    // (even a link) is replaced, not followed.
    std::string reason;
    if (!ReplaceFile(path.string(), OnPlugSwitchRuleText(), 0644, reason)) {
        error = "cannot write " + path.string() + ": " + reason;
        return false;
    }
    ReloadUdev();
    return true;
}

bool OnPlugSwitch::Disable() {
    const std::string path = RulePath();
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = "cannot remove " + path + ": " + std::strerror(errno);
        return false;
    }
    ReloadUdev();
    return true;
}

void OnPlugSwitch::ReloadUdev() {
    if (fs::path(root) != fs::path("/")) {
        reloadNote = "udev was not asked to reload: the root is " + root;
        return;
    }
    // Where udev does not run (a chroot, an image being built) it reads the rules as it starts.
    if (::access("/run/udev/control", F_OK) != 0) {
        reloadNote = "udev does not run here; it reads the rule as it starts";
        return;
    }
    const std::string udevadm = UdevadmPath();
    SpawnedProcess reload;
    if (udevadm.empty() || !reload.Start(udevadm, {"udevadm", "control", "--reload"})) {
        reloadNote = "udev could not be asked to reload its rules: run udevadm control --reload";
        return;
    }
    std::string output;
    std::string errors;
    while (!reload.OutputEnded()) {
        const int descriptors[] = {reload.OutputDescriptor(), reload.ErrorDescriptor()};
        WaitForInput(descriptors, -1);
        reload.ReadAvailable(output, errors);
    }
    reload.Reap();
    if (!reload.Exited() || reload.ExitStatus() != 0) {
        reloadNote = "udevadm control --reload failed: " + errors;
    }
}
