/*
 * Fetches the device library's reason for a failed open and words it for the user.
 * LastPortDiagnosis reduces the library's number and text to a known reason and a single line;
 * DescribePortDiagnosis joins that text, or a fallback, with the advice for the reason. Both rely
 * on the same advice table, which therefore also decides which reason numbers count as known.
 */
#include "usb/port_diagnosis.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "usb/usb_library.h"

namespace {

// What the user can do, per kind of reason; empty where the library's text says it all.
struct Advice {
    PortReason reason;
    std::string_view advice;
    // Said when the library gives no text of its own.
    std::string_view fallback;
};

// Every reason except None needs a row here: LastPortDiagnosis turns a number without one into
// Other, and DescribePortDiagnosis prints nothing for it.
constexpr std::array kAdvice = {
    Advice{PortReason::NoDevice, "connect the printer and turn it on", "no printer is attached"},
    Advice{PortReason::AccessDenied,
           "install the udev rule 70-hlr7300-lut-update.rules, or join the plugdev group, or "
           "log in at the printer's seat",
           "the printer is attached but this user may not open it"},
    Advice{PortReason::InUse,
           "the printer is in use by another update or program, which may be writing to "
           "it; do not power it off, wait for it to finish and run again",
           "the printer is held by another program"},
    Advice{PortReason::KernelDriver,
           "unload the kernel driver that holds the printer, or run the update as a user "
           "allowed to detach it",
           "a kernel driver holds the printer"},
    Advice{PortReason::Unplugged, "check the cable and try again",
           "the printer went away while it was opened"},
    Advice{PortReason::DeviceRoot,
           "make the device directory a directory of this user that nobody else can write, or "
           "set VELQPORT_DEVICE_DIR to one",
           "the device directory is refused"},
    Advice{PortReason::UnknownBackend, "set VELQPORT_BACKEND to usb or virtual, or unset it",
           "VELQPORT_BACKEND names no backend"},
    Advice{PortReason::NotSelected, "check the identifier against the attached printers",
           "the chosen printer is not attached"},
    Advice{PortReason::Other, "", "the printer could not be opened"},
};

const Advice* AdviceFor(PortReason reason) {
    for (const Advice& row : kAdvice) {
        if (row.reason == reason) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

PortDiagnosis LastPortDiagnosis() {
    PortDiagnosis diagnosis;
    // The entry point is optional; without it the default diagnosis, None with no text, is
    // returned.
    if (usbLibrary.velqportLastReason == nullptr) {
        return diagnosis;
    }
    std::uint32_t reason = 0;
    // This first call passes no buffer and serves to learn the length; the second fetches the text
    // into a buffer one byte longer. A length of 0 still gives a buffer of one byte, so back()
    // below is valid.
    const std::uint32_t length = usbLibrary.velqportLastReason(&reason, nullptr, 0);
    // The text may change between the two calls: what the buffer holds is what counts.
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
    usbLibrary.velqportLastReason(&reason, buffer.data(),
                                  static_cast<std::uint32_t>(buffer.size()));
    // Ends the text inside the buffer whatever the library wrote, since the string made from it
    // next reads up to the first zero.
    buffer.back() = '\0';
    std::string text(buffer.data());
    // One line, whatever the library wrote.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c >= 0 && c < 0x20; }, ' ');
    // Zero has no row and becomes None; a number the table does not know, such as 42, becomes
    // Other, so the failure is still reported.
    diagnosis.reason = AdviceFor(static_cast<PortReason>(reason)) != nullptr
                           ? static_cast<PortReason>(reason)
                           : (reason == 0 ? PortReason::None : PortReason::Other);
    diagnosis.text = diagnosis.reason == PortReason::None ? std::string() : std::move(text);
    return diagnosis;
}

std::string DescribePortDiagnosis(const PortDiagnosis& diagnosis) {
    const Advice* row = AdviceFor(diagnosis.reason);
    if (row == nullptr) {
        return {};
    }
    // NoDevice without a library text gives "no printer is attached: connect the printer and turn
    // it on."; Other has no advice, so its line is the text and a full stop.
    std::string line = diagnosis.text.empty() ? std::string(row->fallback) : diagnosis.text;
    if (!row->advice.empty()) {
        line += ": ";
        line += row->advice;
    }
    line += '.';
    return line;
}
