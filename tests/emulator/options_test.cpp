// The emulator's command line.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "emulator/options.h"
#include "printer_ids.h"
#include "tests/support/named_rows.h"

using namespace emulator;

namespace {

using named_rows::PrintTo;

// Checks how the emulator's arguments become options, without starting it. Parse takes its list by
// value so that tests can write the arguments in braces, and ParseCommandLine returns one
// CommandLine that holds either a reason in error or the parsed options. An empty error means
// success, so tests check it before they trust the options. The fault and help tests walk the same
// rows and names that the program provides, so an option added there is covered without an edit
// here.
CommandLine Parse(std::vector<std::string> arguments) {
    return ParseCommandLine(arguments);
}

TEST(CommandLine, DefaultsAreOneOlderPrinterWithoutFaults) {
    const CommandLine line = Parse({});
    ASSERT_EQ(line.error, "");
    EXPECT_FALSE(line.help);
    const EmulatorOptions& options = line.options;
    EXPECT_EQ(options.devices, 1u);
    EXPECT_EQ(options.vendor, LUT_PRINTER_VENDOR_ID);
    EXPECT_EQ(options.product, LUT_PRINTER_PRODUCT_ID);
    EXPECT_EQ(options.setup.versions, OlderVersions());
    EXPECT_EQ(options.setup.busyQueries, 0u);
    // Goes through the rows instead of naming the faults, so a new fault must be off by default as
    // well.
    for (const FaultRow& row : FaultRows()) {
        EXPECT_FALSE(options.faults[row.fault].has_value()) << row.option;
    }
}

TEST(CommandLine, StateOptions) {
    // Both spellings of a value are mixed on purpose, "--vendor 0x3a7d" and "--product=7301". The
    // product is read as hex even without 0x, giving 0x7301, while --error takes its base from the
    // prefix: 0x0100 is 256.
    const CommandLine line =
        Parse({"--up-to-date", "--holds", "5=SLTB7186", "--busy", "3", "--printing",
               "--error=0x0100", "--menu", "--vendor", "0x3a7d", "--product=7301"});
    ASSERT_EQ(line.error, "");
    const PrinterSetup& setup = line.options.setup;
    VersionNames expected = CurrentVersions();
    // --holds replaces one name on top of the set chosen by --up-to-date, so the other fourteen
    // stay current.
    expected[5] = NameFromText("SLTB7186");
    EXPECT_EQ(setup.versions, expected);
    EXPECT_EQ(setup.busyQueries, 3u);
    // --printing was given without a value and counts as 1.
    EXPECT_EQ(setup.printing, 1);
    EXPECT_EQ(setup.error, 256);
    EXPECT_TRUE(setup.menu);
    EXPECT_EQ(line.options.vendor, 0x3A7D);
    EXPECT_EQ(line.options.product, 0x7301);
}

struct SelectorCase {
    const char* name;
    std::string text;
    FrameKind kind;
    // Which frame of the kind is meant, counted from 1. A text without a number means the first,
    // and a number without a kind counts frames of any kind.
    unsigned ordinal;
};

class FrameSelectors : public ::testing::TestWithParam<SelectorCase> {};

TEST_P(FrameSelectors, NameAKindAndAnOrdinal) {
    const CommandLine line = Parse({"--fail-frame", GetParam().text});
    ASSERT_EQ(line.error, "");
    const auto& selected = line.options.faults[Fault::FailFrame];
    // Asserted before the selector is read, because reading an unset optional is undefined.
    ASSERT_TRUE(selected.has_value());
    EXPECT_EQ(selected->kind, GetParam().kind);
    EXPECT_EQ(selected->ordinal, GetParam().ordinal);
}

// "data:13" is the thirteenth data frame, "data" alone the first one, and "7" the seventh frame
// whatever its kind.
INSTANTIATE_TEST_SUITE_P(
    Rows, FrameSelectors,
    ::testing::Values(SelectorCase{"KindAlone", "data", FrameKind::Data, 1},
                      SelectorCase{"KindAndOrdinal", "data:13", FrameKind::Data, 13},
                      SelectorCase{"OrdinalAlone", "7", FrameKind::Any, 7},
                      SelectorCase{"Any", "any:2", FrameKind::Any, 2},
                      SelectorCase{"Ewu", "ewu", FrameKind::Ewu, 1},
                      SelectorCase{"Status", "status:4", FrameKind::Status, 4},
                      SelectorCase{"Version", "version:2", FrameKind::Version, 2}),
    named_rows::RowName{});

TEST(CommandLine, EachFaultOptionSetsItsOwnFaultOnly) {
    for (const FaultRow& row : FaultRows()) {
        std::vector<std::string> arguments = {std::string(row.option)};
        // Rows with flagSelects stand for options that take no value, so an argument after them
        // would be an error. The others get a status selector because options about replies refuse
        // some kinds: --no-reply refuses ewu and --bad-magic refuses data.
        if (!row.flagSelects) {
            arguments.push_back("status:2");
        }
        const CommandLine line = Parse(arguments);
        ASSERT_EQ(line.error, "") << row.option;
        for (const FaultRow& other : FaultRows()) {
            // Compares each option with every fault, so an option wired to the wrong fault fails
            // twice: its own is missing and another is set.
            EXPECT_EQ(line.options.faults[other.fault].has_value(), other.fault == row.fault)
                << row.option << " set for " << other.option;
        }
        const auto& selected = line.options.faults[row.fault];
        // A flag has no selector text to compare with, so the kind and ordinal are checked only
        // where "status:2" was passed.
        if (selected && !row.flagSelects) {
            EXPECT_EQ(selected->kind, FrameKind::Status) << row.option;
            EXPECT_EQ(selected->ordinal, 2u) << row.option;
        }
    }
    // The delay belongs to the faults but selects no frame, so it is checked apart from the loop.
    EXPECT_EQ(Parse({"--delay", "250"}).options.faults.slowDelay.count(), 250);
}

struct BadCase {
    const char* name;
    std::vector<std::string> arguments;
};

class BadCommandLines : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadCommandLines, AreRefusedWithAReason) {
    // Only the presence of a reason is required, so messages can be reworded freely.
    EXPECT_NE(Parse(GetParam().arguments).error, "");
}

// Several rows sit one step past a limit: 17 devices, segment 15 when the last is 14, a name of
// nine characters in a field of eight, and 65536 for a 16-bit error. The vendor 10000 is read as
// hex, so it is 0x10000, one more than 0xFFFF.
INSTANTIATE_TEST_SUITE_P(
    Rows, BadCommandLines,
    ::testing::Values(
        BadCase{"UnknownOption", {"--colour"}}, BadCase{"Positional", {"printer"}},
        BadCase{"MissingValue", {"--busy"}}, BadCase{"ValueForAFlag", {"--menu=1"}},
        BadCase{"NoDevices", {"--devices", "0"}}, BadCase{"TooManyDevices", {"--devices", "17"}},
        BadCase{"NameWithSlash", {"--name", "a/b"}}, BadCase{"HiddenName", {"--name", ".a"}},
        BadCase{"EmptyName", {"--name", ""}}, BadCase{"DotDot", {"--name", ".."}},
        BadCase{"SegmentOutOfRange", {"--holds", "15=SLTX"}},
        BadCase{"NameTooLong", {"--holds", "0=SLTA71800"}},
        BadCase{"VersionWithoutEquals", {"--holds", "0"}},
        BadCase{"VendorTooLarge", {"--vendor", "10000"}},
        BadCase{"VendorNotHex", {"--vendor", "3a7g"}},
        BadCase{"ErrorTooLarge", {"--error", "65536"}}, BadCase{"NegativeBusy", {"--busy", "-1"}},
        BadCase{"NoReplyToEwu", {"--no-reply", "ewu"}},
        BadCase{"BadMagicOnData", {"--bad-magic", "data:2"}},
        BadCase{"OrdinalZero", {"--fail-frame", "data:0"}},
        BadCase{"UnknownKind", {"--leave-after", "reply:1"}},
        BadCase{"EmptyOrdinal", {"--leave-after", "data:"}}),
    named_rows::RowName{});

TEST(CommandLine, HelpDocumentsEveryOption) {
    EXPECT_TRUE(Parse({"--help"}).help);
    // --version is a flag of its own, no longer the versions the printer holds.
    EXPECT_TRUE(Parse({"--version"}).version);
    // Giving --version leaves the printer's names at their defaults.
    EXPECT_EQ(Parse({"--version"}).options.setup.versions, OlderVersions());
    EXPECT_NE(Parse({"--version", "0=SLTA7180"}).error, "");
    const std::string usage = UsageText();
    const std::vector<std::string> names = OptionNames();
    // Keeps the loop below from passing on an empty or badly shortened list.
    EXPECT_GE(names.size(), 20u);
    for (const std::string& name : names) {
        // The two spaces before and the one after demand the whole option at its place in the
        // list; a longer option that merely begins with the same letters does not count.
        EXPECT_NE(usage.find("  " + name + " "), std::string::npos) << name;
    }
}

// The fault options' help is wrapped from their rows: every word kept, no line too wide for a
// terminal or the manual page.
TEST(CommandLine, HelpWrapsEachFaultsTextWhole) {
    const std::string usage = UsageText();
    std::istringstream lines(usage);
    std::string oneSpaced;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80u) << line;
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            // Puts the words back together with single spaces, which undoes the wrapping: a text
            // split over three lines can then be found in one piece.
            oneSpaced += word + " ";
        }
    }
    for (const FaultRow& row : FaultRows()) {
        // The added space makes the last word match in full, so a text cut off in the middle of a
        // word is noticed.
        EXPECT_NE(oneSpaced.find(std::string(row.help) + " "), std::string::npos) << row.option;
    }
}

TEST(DeviceNames, OneDeviceTakesTheNameSeveralANumberEach) {
    EmulatorOptions options;
    // With no name set, the number passed in makes the name; once a name is given, the same 42 no
    // longer shows.
    EXPECT_EQ(DeviceNames(options, 42), (std::vector<std::string>{"hlr7300-42"}));
    options.name = "printer";
    // Two digits are enough, since 17 devices are refused and the highest number is 15. The
    // leading zero keeps 02 before 10 when names are sorted as text.
    options.devices = 3;
    // Numbered so that their order is the order of their names.
    EXPECT_EQ(DeviceNames(options, 42),
              (std::vector<std::string>{"printer-00", "printer-01", "printer-02"}));
}

}  // namespace
