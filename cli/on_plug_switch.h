// The switch of the update on plug. The rule shipped in udev's own directory asks systemd for
// the service only when the printer's device carries a property that a rule of the owner's
// own, under /etc/udev/rules.d, gives it; enable writes that rule and disable removes it.
// So the switch is what udev itself reads (udevadm test shows it), it outlives upgrades of
// the package, which never ships that file, and off means that nothing asks for the service.
#pragma once

#include <string>

// The property that turns the shipped rule on, and its value.
inline constexpr const char* kOnPlugProperty = "HLR7300_LUT_UPDATE_ON_PLUG";
inline constexpr const char* kOnPlugPropertyValue = "enabled";
// The owner's rule, relative to the root; it sorts before the shipped
// 72-hlr7300-lut-update-on-plug.rules, so its property is set when that one reads it.
inline constexpr const char* kOnPlugSwitchRule =
    "etc/udev/rules.d/71-hlr7300-lut-update-on-plug-enabled.rules";

// The text of the owner's rule: the property for the printer's USB device alone.
std::string OnPlugSwitchRuleText();

class OnPlugSwitch {
  public:
    // root: the system's root directory, "/" for this machine's.
    explicit OnPlugSwitch(std::string root);

    // Whether the owner's rule is in place.
    bool Enabled() const;
    // Each writes or removes the owner's rule (doing nothing when it is so already) and then,
    // for this machine's root where udev runs, has udev read its rules again. False, with the
    // reason in Error(), when the rule could not be changed.
    bool Enable();
    bool Disable();
    const std::string& Error() const { return error; }
    // Whether udev was asked to read its rules again, and why not when it was not.
    const std::string& ReloadNote() const { return reloadNote; }

  private:
    std::string RulePath() const;
    void ReloadUdev();

    std::string root;
    std::string error;
    std::string reloadNote;
};
