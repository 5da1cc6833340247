/*
 * Answers --help and --version on standard output and turns the result of that printing into the
 * exit status that main returns. The command line is scanned to its end, or to --, before anything
 * is printed, so the order of the two options does not matter. With neither of them the answer is
 * none, and main goes on to start the window.
 */
#include "app/window_options.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "lut_version.h"

namespace {

constexpr const char* kHelpText =
    "Usage: hlr7300-lut-update [OPTION]\n"
    "Install the colour look-up tables (LUTs) that this program carries into the\n"
    "KORVANDELL HLR7300 printer attached, from one window: one press of Download\n"
    "checks the printer, sends the new tables, reads the versions back and says in a\n"
    "message box whether it worked and, if not, why. Without a desktop, use\n"
    "hlr7300-lut-update-cli, which runs the same update on a terminal.\n"
    "\n"
    "Options:\n"
    "  -h, --help     display this help and exit\n"
    "      --version  output version information and exit\n";

// As the console program's: the status scripts know for a text that did not get out.
constexpr int kOutputFailed = 74;

int Print(const std::string& text) {
    const bool written = std::fputs(text.c_str(), stdout) != EOF;
    // The flush stands first so that it runs even when fputs failed. Buffered text may meet a full
    // disk only here, and ferror also catches an error left by an earlier write.
    return std::fflush(stdout) == 0 && written && std::ferror(stdout) == 0 ? 0 : kOutputFailed;
}

}  // namespace

std::optional<int> AnswerInformationOptions(int argc, char** argv) {
    bool help = false;
    bool version = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--") {
            break;
        }
        help = help || argument == "--help" || argument == "-h";
        version = version || argument == "--version";
    }
    // --help wins, as it does for the console program.
    if (help) {
        return Print(kHelpText);
    }
    if (version) {
        return Print(std::string("hlr7300-lut-update (KORVANDELL HLR7300 LUT Update Tool) ") +
                     LUT_VERSION + "\nThe window program of the tool.\n");
    }
    return std::nullopt;
}
