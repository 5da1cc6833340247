/*
 * Turns the arguments into an OnPlugCommandLine and supplies the usage, version and help texts.
 * ParseOnPlugCommandLine goes once from left to right, taking options until a "--", the command,
 * and the one operand of run, and checks the result as a whole after that pass. A problem does not
 * stop it: SetError records it in the result, which is returned either way. Nothing here prints or
 * touches the system.
 */
#include "cli/on_plug_command_line.h"

#include <algorithm>

#include "cli/command_line.h"
#include "lut_version.h"

namespace {

// Empty text is refused too, which is what turns down "1-", "-4" and "1-4." as kernel names.
bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The first problem found is the one kept. For "frob 1-1" the unknown command 'frob' stays, though
// '1-1' is then tried as a command as well and the check after the loop finds none.
void SetError(OnPlugCommandLine& result, std::string error) {
    if (result.error.empty()) {
        result.error = std::move(error);
    }
}

OnPlugCommand CommandNamed(std::string_view name) {
    if (name == "enable") {
        return OnPlugCommand::Enable;
    }
    if (name == "disable") {
        return OnPlugCommand::Disable;
    }
    if (name == "status") {
        return OnPlugCommand::Status;
    }
    if (name == "run") {
        return OnPlugCommand::Run;
    }
    return OnPlugCommand::None;
}

}  // namespace

// The bus number is what stands before the first dash; the rest is cut at its dots, and each piece
// must be digits alone. So 3-4.2.1 passes as 3, then 4, 2 and 1, while usb1 has no dash and
// 1-1:1.0 fails at the piece "1:1". The form is checked, not the range of the numbers. A name that
// passes holds only digits, dots and one dash, so it brings no slash into a file name made from
// it.
bool IsUsbPortKernelName(std::string_view name) {
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || !AllDigits(name.substr(0, dash))) {
        return false;
    }
    std::string_view ports = name.substr(dash + 1);
    for (;;) {
        const std::size_t dot = ports.find('.');
        // With no dot left, dot is npos and substr takes the whole rest, so the last port is
        // checked before the loop ends.
        if (!AllDigits(ports.substr(0, dot))) {
            return false;
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        ports = ports.substr(dot + 1);
    }
}

OnPlugCommandLine ParseOnPlugCommandLine(std::span<const std::string_view> arguments) {
    OnPlugCommandLine result;
    bool optionsEnded = false;
    bool operandTaken = false;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string_view argument = arguments[index];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            result.help = true;
        } else if (!optionsEnded && argument == "--version") {
            result.version = true;
        } else if (!optionsEnded && argument.starts_with("--root=")) {
            result.root = argument.substr(7);
        } else if (!optionsEnded && argument == "--root") {
            // The next argument is consumed as the value, whatever it looks like; when there is
            // none the root becomes empty, which the check after the loop reports.
            result.root = index + 1 < arguments.size() ? arguments[++index] : "";
        } else if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
            // A lone "-" does not come here: it is taken as a command or operand.
            SetError(result, "unrecognized option '" + std::string(argument) + "'");
        } else if (result.command == OnPlugCommand::None) {
            result.command = CommandNamed(argument);
            if (result.command == OnPlugCommand::None) {
                SetError(result, "unknown command '" + std::string(argument) + "'");
            }
        } else if (result.command == OnPlugCommand::Run && !operandTaken) {
            result.kernelName = argument;
            operandTaken = true;
        } else {
            SetError(result, "extra operand '" + std::string(argument) + "'");
        }
    }
    if (result.root.empty() || result.root.front() != '/') {
        SetError(result, "--root needs an absolute directory");
    }
    // --help alone also ends with "missing command" in error, so help and version have to be
    // looked at before it.
    if (result.command == OnPlugCommand::None) {
        SetError(result, "missing command");
    } else if (result.command == OnPlugCommand::Run && !operandTaken) {
        SetError(result, "run needs the kernel name of the printer's USB device");
    } else if (result.command == OnPlugCommand::Run && !IsUsbPortKernelName(result.kernelName)) {
        SetError(result, "'" + result.kernelName +
                             "' is not the kernel name of a USB device on a port (BUS-PORTS)");
    }
    return result;
}

std::string OnPlugUsageHint() {
    return std::string("Usage: ") + kOnPlugProgramName +
           " [--root DIR] enable|disable|status\n"
           "       " +
           kOnPlugProgramName + " run KERNEL-NAME\nTry '" + kOnPlugProgramName +
           " --help' for more information.\n";
}

std::string OnPlugVersionText() {
    return std::string(kOnPlugProgramName) + " (KORVANDELL HLR7300 LUT Update Tool) " +
           LUT_VERSION + "\n";
}

std::string OnPlugHelpText() {
    return std::string("Usage: ") + kOnPlugProgramName + " [--root DIR] enable|disable|status\n" +
           "       " + kOnPlugProgramName + " run KERNEL-NAME\n" +
           R"(Update a KORVANDELL HLR7300 printer as it is plugged in, where the owner has
turned that on. Off after installation: the printer is then never opened by it.

Commands:
  enable    turn it on (as root): udev asks for hlr7300-lut-update-on-plug@.service
            when a printer's USB device is added, plugged in or found at boot
  disable   turn it off (as root); a printer plugged in afterwards is left alone
  status    print "enabled" or "disabled"
  run KERNEL-NAME
            what the service runs: one try of hlr7300-lut-update-cli update of the
            printer at that USB port (1-4.2 is usb:1-4.2), its JSON summary and
            messages passed on to the journal; a printer busy, printing or held by
            another program is left untouched and tried again, at most 4 tries

Options:
      --root=DIR  enable, disable, status: the system below DIR instead of /
  -h, --help      display this help and exit
      --version   output version information and exit

Exit status:
  0   done: enabled; status: enabled; run: updated, or already up to date
  1   the switch could not be changed or read; run: failed or given up
  3   status: disabled
  64  the command line is not understood
  75  run: the printer was busy, printing or held, untouched; to be tried again
)";
}
