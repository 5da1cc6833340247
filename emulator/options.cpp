/*
 * Turns the command line into settings, and produces the device names, help text and version text
 * that go with them. Parsing rests on a table that maps each option's spelling to a setter, and
 * the setters write straight into the CommandLine being filled. The fault options in that table
 * and in the help both come from FaultRows(), while the other options are written out in each
 * place. A refused argument ends the parsing and leaves its message in the result's error, which
 * the caller must look at before it uses the settings.
 */
#include "emulator/options.h"

#include <charconv>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <optional>

#include "lut_version.h"
#include "printer_ids.h"

namespace emulator {

namespace {

// The help text repeats this limit as 1-16, and DeviceNames numbers the devices with two digits,
// so both depend on it.
constexpr unsigned kMostDevices = 16;
// Applies to the name as given; with several devices DeviceNames adds a suffix such as -00
// afterwards.
constexpr std::size_t kLongestName = 200;

// Takes a number only when the whole text is one: signs, blanks, trailing characters and values
// too large for unsigned long give nothing. Base 16 allows an 0x prefix but does not need it. Base
// 0 lets the prefix decide: "0x1F" is 31 and "31" is 31 too, while "010" is ten, as a leading zero
// does not mean octal.
std::optional<unsigned long> ParseNumber(std::string_view text, int base = 10) {
    if (base == 16 && (text.starts_with("0x") || text.starts_with("0X"))) {
        text.remove_prefix(2);
    } else if (base == 0) {
        base = 10;
        if (text.starts_with("0x") || text.starts_with("0X")) {
            text.remove_prefix(2);
            base = 16;
        }
    }
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The text is empty here also when it was just "0x", whose prefix has been removed.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The spelling must match exactly, in lower case; an empty text is no kind.
std::optional<FrameKind> ParseKind(std::string_view text) {
    static const std::map<std::string_view, FrameKind> kinds = {
        {"any", FrameKind::Any}, {"version", FrameKind::Version}, {"status", FrameKind::Status},
        {"ewu", FrameKind::Ewu}, {"data", FrameKind::Data},
    };
    const auto found = kinds.find(text);
    if (found == kinds.end()) {
        return std::nullopt;
    }
    return found->second;
}

// KIND, KIND:N or N (which is any:N).
std::optional<FrameSelector> ParseSelector(std::string_view text) {
    FrameSelector selector;
    const auto colon = text.find(':');
    // Without a colon this is the whole text, since substr takes npos as "to the end".
    std::string_view kind = text.substr(0, colon);
    std::string_view ordinal = colon == std::string_view::npos ? "" : text.substr(colon + 1);
    // A bare number is rewritten as any:N, so "3" becomes kind "any" with ordinal "3".
    if (colon == std::string_view::npos && !text.empty() && text[0] >= '0' && text[0] <= '9') {
        kind = "any";
        ordinal = text;
    }
    const auto parsedKind = ParseKind(kind);
    if (!parsedKind) {
        return std::nullopt;
    }
    selector.kind = *parsedKind;
    // An ordinal was given if there was a colon or if the kind was replaced just above. For "data"
    // neither holds and the ordinal stays 1; "3" differs from "any" and is parsed; "data:" has a
    // colon but an empty ordinal and is refused.
    if (colon != std::string_view::npos || kind != text) {
        const auto number = ParseNumber(ordinal);
        // Ordinals count from 1, so 0 would name no frame. The upper bound is checked before the
        // cast, which would otherwise wrap a large number to a different frame.
        if (!number || *number == 0 || *number > std::numeric_limits<unsigned>::max()) {
            return std::nullopt;
        }
        selector.ordinal = static_cast<unsigned>(*number);
    }
    return selector;
}

// Accepts the ASCII characters from ! to ~, so no space. Bytes above 0x7F fail whether char is
// signed (they are below 0x21) or unsigned (they are above 0x7E). An empty name passes; callers
// that need one must check for it.
bool IsPrintableName(const std::string& name) {
    for (const char c : name) {
        if (c < 0x21 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

// The name becomes one directory under the device root: a slash would lead elsewhere, and refusing
// a leading dot also rules out "." and "..".
bool IsUsableDirectoryName(const std::string& name) {
    return !name.empty() && name.size() <= kLongestName && name.front() != '.' &&
           name.find('/') == std::string::npos && IsPrintableName(name);
}

// Fills the CommandLine it is given by reference. The setters in its table point into that object,
// and some into the parser itself, so a table must not be used after either is gone.
class Parser {
  public:
    explicit Parser(CommandLine& result) : result(result) {}

    bool Run(std::span<const std::string> arguments);
    // The names come in the map's sorted order, not in the order of the help. No setter is called.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& [name, option] : Options()) {
            names.push_back(name);
        }
        return names;
    }

  private:
    using Setter = std::function<bool(const std::string& value)>;
    struct Option {
        bool takesValue;
        Setter set;
    };

    std::map<std::string, Option> Options();
    // Returns false so that Run can record the message and stop in one statement.
    bool Fail(std::string message) {
        result.error = std::move(message);
        return false;
    }

    CommandLine& result;
};

// Builds the table anew on each call. The setters capture by reference, but what they capture are
// references to fields of result, so they stay good after this function and its helpers have
// returned.
std::map<std::string, Parser::Option> Parser::Options() {
    EmulatorOptions& options = result.options;
    Faults& faults = options.faults;
    PrinterSetup& setup = options.setup;
    const auto flag = [](std::function<void()> set) {
        return Option{false, [set](const std::string&) {
                          set();
                          return true;
                      }};
    };
    // For 16-bit values; the range is checked before the cast would cut it. The base matters to
    // the user: "--vendor 10" is read as hexadecimal and gives 16, "--error 10" gives ten.
    const auto word = [](std::uint16_t& target, int base) {
        return Option{true, [&target, base](const std::string& value) {
                          const auto number = ParseNumber(value, base);
                          if (!number || *number > 0xFFFF) {
                              return false;
                          }
                          target = static_cast<std::uint16_t>(*number);
                          return true;
                      }};
    };
    // With needsReply, the kinds ewu and data are refused, because a fault on the reply would find
    // none there. The kind any is let through although it counts those frames too.
    const auto selector = [](std::optional<FrameSelector>& target, bool needsReply) {
        return Option{true, [&target, needsReply](const std::string& value) {
                          const auto parsed = ParseSelector(value);
                          if (!parsed || (needsReply && (parsed->kind == FrameKind::Ewu ||
                                                         parsed->kind == FrameKind::Data))) {
                              return false;
                          }
                          target = parsed;
                          return true;
                      }};
    };
    // Both bounds are allowed values, so --devices takes 1 as well as 16.
    const auto count = [](unsigned& target, unsigned least, unsigned most) {
        return Option{true, [&target, least, most](const std::string& value) {
                          const auto number = ParseNumber(value);
                          if (!number || *number < least || *number > most) {
                              return false;
                          }
                          target = static_cast<unsigned>(*number);
                          return true;
                      }};
    };
    std::map<std::string, Option> table = {
        {"--help", flag([this] { result.help = true; })},
        {"--version", flag([this] { result.version = true; })},
        {"--devices", count(options.devices, 1, kMostDevices)},
        {"--name", Option{true,
                          [&options](const std::string& value) {
                              options.name = value;
                              return IsUsableDirectoryName(value);
                          }}},
        {"--vendor", word(options.vendor, 16)},
        {"--product", word(options.product, 16)},
        {"--up-to-date", flag([&setup] { setup.versions = CurrentVersions(); })},
        {"--older", flag([&setup] { setup.versions = OlderVersions(); })},
        {"--holds", Option{true,
                           [&setup](const std::string& value) {
                               // Splits at the first equals sign, so the name may hold more of
                               // them: "3=AB=C" gives segment 3 the name "AB=C". "3=" is accepted
                               // and gives an empty name.
                               const auto equals = value.find('=');
                               if (equals == std::string::npos) {
                                   return false;
                               }
                               const auto index = ParseNumber(value.substr(0, equals));
                               const std::string name = value.substr(equals + 1);
                               if (!index || *index >= kSegmentCount || name.size() > kNameLength ||
                                   !IsPrintableName(name)) {
                                   return false;
                               }
                               // Changes one segment, while --older and --up-to-date replace the
                               // whole set. Options act in the order given, so either of those
                               // placed after --holds undoes it.
                               setup.versions[*index] = NameFromText(name);
                               return true;
                           }}},
        {"--busy", count(setup.busyQueries, 0, std::numeric_limits<unsigned>::max())},
        {"--printing", flag([&setup] { setup.printing = 1; })},
        {"--error", word(setup.error, 0)},
        {"--menu", flag([&setup] { setup.menu = true; })},
        {"--delay", Option{true,
                           [&faults](const std::string& value) {
                               const auto number = ParseNumber(value);
                               // A day at most: longer is a typing slip.
                               if (!number || *number > 86400000) {
                                   return false;
                               }
                               // Kept apart from the selector of the slow frame, so --delay may
                               // come before or after the option that picks the frame.
                               faults.slowDelay = std::chrono::milliseconds(*number);
                               return true;
                           }}},
    };
    // Each fault gets its option here from its row, writing to its own selector. emplace keeps an
    // entry that is already there, so a row must not reuse a spelling from the table above, or its
    // option would have no effect.
    for (const FaultRow& row : FaultRows()) {
        std::optional<FrameSelector>& target = faults[row.fault];
        if (row.flagSelects) {
            // Copied, because the setter runs later, when this round's variables are gone.
            const FrameSelector selects = *row.flagSelects;
            table.emplace(row.option, flag([&target, selects] { target = selects; }));
        } else {
            table.emplace(row.option, selector(target, row.repliesOnly));
        }
    }
    return table;
}

// Goes through the arguments from left to right and stops at the first one refused; what earlier
// arguments set remains in the result. When an option is repeated, the later value replaces the
// earlier one.
bool Parser::Run(std::span<const std::string> arguments) {
    const auto options = Options();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Splits at the first equals sign only: "--holds=3=ABC" gives the name "--holds" and the
        // value "3=ABC". Without one, the name is the whole argument.
        const auto equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const auto found = options.find(name);
        if (found == options.end()) {
            // A stray word that is no option ends here too, as nothing is taken by position.
            return Fail("unknown option " + argument);
        }
        const Option& option = found->second;
        std::string value;
        if (equals != std::string::npos) {
            if (!option.takesValue) {
                return Fail(name + " takes no value");
            }
            // "--name=" counts as giving a value, an empty one, and it is left to the setter to
            // refuse it.
            value = argument.substr(equals + 1);
        } else if (option.takesValue) {
            if (i + 1 == arguments.size()) {
                return Fail(name + " needs a value");
            }
            // Takes the next argument whatever it looks like: "--name --menu" names the device
            // "--menu". Advancing i keeps it from being read again as an option.
            value = arguments[++i];
        }
        if (!option.set(value)) {
            return Fail("bad value for " + name + ": " + value);
        }
    }
    return true;
}

}  // namespace

EmulatorOptions::EmulatorOptions()
    : vendor(LUT_PRINTER_VENDOR_ID), product(LUT_PRINTER_PRODUCT_ID) {}

CommandLine ParseCommandLine(std::span<const std::string> arguments) {
    CommandLine result;
    // The returned bool is not needed, since a failure is also told by a non-empty error.
    Parser(result).Run(arguments);
    return result;
}

std::vector<std::string> OptionNames() {
    // The table's setters must refer to some result even though none of them is called for the
    // names.
    CommandLine unused;
    return Parser(unused).Names();
}

// Gives one name per device. With process 4711 and no --name, one device is "hlr7300-4711", and
// three are "hlr7300-4711-00" to "hlr7300-4711-02".
std::vector<std::string> DeviceNames(const EmulatorOptions& options, long processId) {
    const std::string base =
        options.name.empty() ? "hlr7300-" + std::to_string(processId) : options.name;
    if (options.devices == 1) {
        return {base};
    }
    std::vector<std::string> names;
    for (unsigned i = 0; i < options.devices; ++i) {
        char suffix[16];
        std::snprintf(suffix, sizeof(suffix), "-%02u", i);
        names.push_back(base + suffix);
    }
    return names;
}

namespace {

// Where the help of an option begins on its line, and how wide the lines may be.
constexpr std::size_t kHelpColumn = 21;
// Counted without the line feed. With the column above, 58 characters are left for the help on
// each line.
constexpr std::size_t kHelpWidth = 79;

// "  OPTION   help", the help wrapped at word boundaries and indented to its column.
std::string HelpEntry(const std::string& option, std::string_view help) {
    std::string entry = "  " + option;
    // Where the current line begins in entry, so that entry.size() - lineStart is the line's
    // length so far.
    std::size_t lineStart = 0;
    bool lineHasWords = false;
    const auto newLine = [&] {
        entry += "\n";
        lineStart = entry.size();
        lineHasWords = false;
    };
    // Leaves at least two spaces between option and help. An option of 17 characters makes 19 with
    // its indent and still fits; one of 18 puts the help on the next line. This also keeps the
    // subtraction below from going under zero.
    if (entry.size() + 1 >= kHelpColumn) {
        newLine();
    }
    entry.append(kHelpColumn - (entry.size() - lineStart), ' ');
    while (!help.empty()) {
        const std::size_t space = help.find(' ');
        const std::string_view word = help.substr(0, space);
        help.remove_prefix(space == std::string_view::npos ? help.size() : space + 1);
        // The 1 is the blank before the word. A word too long for any line is not cut: at the
        // start of a line lineHasWords is false, so it is written as it is.
        if (lineHasWords && entry.size() - lineStart + 1 + word.size() > kHelpWidth) {
            newLine();
            entry.append(kHelpColumn, ' ');
        } else if (lineHasWords) {
            entry.push_back(' ');
        }
        entry.append(word);
        lineHasWords = true;
    }
    return entry + "\n";
}

std::string FaultHelp() {
    std::string text =
        HelpEntry("SEL",
                  "the frames a fault picks: KIND, KIND:N or N; KIND is any, version, status, "
                  "ewu or data; N counts frames of that kind from 1, default 1; any counts every "
                  "frame received, frames not understood included; N alone means any:N");
    for (const FaultRow& row : FaultRows()) {
        text += HelpEntry(std::string(row.option) + (row.flagSelects ? "" : " SEL"), row.help);
        // --delay has no row of its own, being a setting and not a fault, so its help is placed
        // after the fault it belongs to. The default shown is read from a fresh Faults and follows
        // any change there.
        if (row.fault == Fault::SlowFrame) {
            text +=
                HelpEntry("--delay MS", "the delay of the slow frame in milliseconds; default " +
                                            std::to_string(Faults{}.slowDelay.count()));
        }
    }
    return text;
}

}  // namespace

// Apart from the faults, this text is written by hand: an option, limit or default changed in
// Parser::Options() or the constants must be changed here as well, with its lines wrapped to the
// same width.
std::string UsageText() {
    return R"(Usage: hlr7300-emulator [OPTION]...
Plays an HLR7300 printer: attaches a virtual device under the device root
($VELQPORT_DEVICE_DIR, else $XDG_RUNTIME_DIR/velqport, else /tmp/velqport-<uid>;
created with mode 0700 when missing) and answers its frames until SIGINT,
SIGTERM or SIGHUP, then detaches, removing everything it created. Prints one
line per frame it receives; lines that the output cannot take at once are left
out and counted. At start it removes device directories of emulator naming
whose sockets nobody listens on, left behind by an emulator that was killed.

Devices:
  --devices N        attach N devices (1-16), each its own printer; default 1
  --name NAME        name of the device directory; several devices are NAME-00,
                     NAME-01, ...; default hlr7300-<process id>
  --vendor HEX       vendor identifier in the id file; default the printer's
  --product HEX      product identifier in the id file; default the printer's

State:
  --older            start with the older LUT versions (SLTA7170, SLTBX261,
                     ...), which the update replaces; the default
  --up-to-date       start with the versions that the update installs
                     (SLTA7180, SLTBX271, ..., SLTCX277)
  --holds I=NAME     start with NAME (at most 8 characters) as the version of
                     segment I (0-14); repeatable, applied after the set above
                     when given after it
  --busy N           the first N status replies say busy; default 0
  --printing         status replies say printing
  --error CODE       status replies carry this error code (0-65535, or 0x...)
  --menu             status replies say the menu is shown

Faults:
)" + FaultHelp() +
           R"(
Other options:
  --help             show this text and exit
  --version          show the emulator's version and exit

Exit status:
  0    stopped by SIGINT, SIGTERM or SIGHUP, or every device has left
       (--leave-after) or had its directory removed; also after --help and
       --version
  1    the device root is refused or cannot be made, a device cannot be
       attached (what was attached is removed again), or the stop signals
       cannot be watched
  2    the command line is not understood; nothing is attached
)";
}

// Ends with its own line feed, as the usage text does, because main prints both with fputs, which
// adds none.
std::string VersionText() {
    return std::string("hlr7300-emulator (KORVANDELL HLR7300 LUT Update Tool) ") + LUT_VERSION +
           "\nPlays an HLR7300 printer for testing the tool.\n";
}

}  // namespace emulator
