// The check of a printer without an update, against a scripted printer on the manual clock:
// it stops where a press would, with the same message, reads all fifteen names, and never
// loads the image or writes a data frame. And the table of the update's outcomes against
// what a press shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "platform/system/resources.h"
#include "tests/support/manual_clock.h"
#include "tests/support/named_rows.h"
#include "tests/support/recording_host.h"
#include "tests/support/scripted_printer.h"
#include "update/ending_reasons.h"
#include "update/lut_update.h"
#include "update/printer_state.h"
#include "update/run_endings.h"
#include "usb/port_diagnosis.h"

using namespace printer_bytes;
using namespace scripted_printer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using named_rows::PrintTo;

class CheckTest : public ::testing::Test {
  public:
    void SetUp() override { update.Initialise(); }

    ScriptedUsb usb;
    ScopedUsbLibrary installed{usb};
    ManualClock clock{5000};
    ScopedClock clockInPlace{clock};
    RecordingHost host;
    CLutUpdate update{host};
};

TEST_F(CheckTest, OlderPrinterNeedsTheUpdateAndGetsNoDataFrame) {
    ScriptedDevice& printer = AttachReadyPrinter(usb);

    EXPECT_EQ(update.Check(), 0u);

    EXPECT_THAT(host.messages, IsEmpty());
    EXPECT_TRUE(DataFrames(printer).empty());
    EXPECT_EQ(printer.CountFrames(kVersionRequest), 1u);
    EXPECT_EQ(host.progressWindowsOpened, 0);
    EXPECT_EQ(update.InstalledVersions().Name(0), "SLTA7170");
    EXPECT_EQ(update.BeforeVersion(), "SLTA7170");
    EXPECT_EQ(update.AfterVersion(), "SLTA7180");
    EXPECT_EQ(usb.OpenHandles(), 0);
    // The same waits as a press before its transfer: the poll's reply delay and the plain
    // second for the version reply.
    EXPECT_THAT(clock.sleeps, ElementsAre(50u, 1000u));
    EXPECT_EQ(host.timeline.front(), "press started");
    EXPECT_EQ(host.timeline.back(), "press ended");
}

TEST_F(CheckTest, UpToDatePrinterEndsWithTheVersionCheckMessageAndKeepsAllNames) {
    AttachReadyPrinter(usb, {VersionReply(PackageNames())});

    EXPECT_EQ(update.Check(), 2005u);

    EXPECT_THAT(host.messages, ElementsAre(2005u));
    for (int index = 0; index < kLutSegmentCount; ++index) {
        EXPECT_EQ(update.InstalledVersions().Name(index), kPackageNames[index]) << index;
    }
    EXPECT_EQ(update.BeforeVersion(), "SLTA7180");
    EXPECT_TRUE(DataFrames(usb.Device(0)).empty());
}

struct CheckEnding {
    const char* name;
    std::function<void(ScriptedUsb&)> arrange;
    UINT message;
};

const CheckEnding kCheckEndings[] = {
    {"NoPrinter", [](ScriptedUsb& usb) { usb.Attach(0); }, 2000},
    {"TwoPrinters",
     [](ScriptedUsb& usb) {
         AttachReadyPrinter(usb);
         usb.Attach(2);
     },
     2001},
    {"OpenFails",
     [](ScriptedUsb& usb) {
         AttachReadyPrinter(usb).allowOpen = [opens = 0](Channel channel) mutable {
             return channel != Channel::Pipe00 || ++opens == 1;
         };
     },
     2000},
    {"StillBusy", [](ScriptedUsb& usb) { AttachPrinter(usb, BusyReply()); }, 2008},
    {"Printing",
     [](ScriptedUsb& usb) {
         AttachPrinter(usb, StatusReply({{16, 0x01}}));
     },
     2002},
    {"MenuShown",
     [](ScriptedUsb& usb) {
         AttachPrinter(usb, StatusReply({{17, 0x01}}));
     },
     2011},
    {"NoVersionReply", [](ScriptedUsb& usb) { AttachReadyPrinter(usb, {}); }, 2004},
};

class CheckEndingTest : public CheckTest, public ::testing::WithParamInterface<CheckEnding> {};

TEST_P(CheckEndingTest, StopsWithTheMessageOfAPressAndAnEmptyBefore) {
    GetParam().arrange(usb);

    EXPECT_EQ(update.Check(), GetParam().message);

    EXPECT_THAT(host.messages, ElementsAre(GetParam().message));
    EXPECT_EQ(host.shownBefore, "");
    EXPECT_EQ(usb.OpenHandles(), 0);
    // Only requests went out ("write PIPE00 0 9"), none as long as a data frame.
    for (const std::string& write : usb.LogLines("write PIPE00")) {
        EXPECT_LT(std::stoul(write.substr(write.rfind(' ') + 1)), kDataHeaderLength) << write;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryEndingBeforeTheTransfer, CheckEndingTest,
                         ::testing::ValuesIn(kCheckEndings), named_rows::RowName{});

// ---------------------------------------------------------------------------------------
// The table of endings.

TEST(RunEndings, NamesOfEarlierReleasesReadAsTheEndingTheyMeant) {
    // A stop before the first data frame was the only ending written as "interrupted".
    ASSERT_NE(FindRowNamedInAnyRelease("interrupted"), nullptr);
    EXPECT_EQ(FindRowNamedInAnyRelease("interrupted")->ending, RunEnding::StoppedBeforeWriting);
    EXPECT_EQ(FindRowNamed("interrupted"), nullptr);
    EXPECT_EQ(FindRowNamedInAnyRelease("no-such-ending"), nullptr);
}

TEST(RunEndings, EachRowIsDistinctAndHasItsCatalogueText) {
    std::set<RunEnding> endings;
    std::set<std::string> names;
    std::set<int> statuses;
    for (const EndingRow& row : kRunEndings) {
        EXPECT_TRUE(endings.insert(row.ending).second) << row.name;
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_EQ(&RowOf(row.ending), &row) << row.name;
        EXPECT_EQ(FindRowNamed(row.name), &row) << row.name;
        EXPECT_EQ(FindRowNamedInAnyRelease(row.name), &row) << row.name;
        if (IsFoundByReaders(row)) {
            // What a reader finds is never a success; only a printer that --all never began
            // cannot have been written.
            EXPECT_FALSE(row.success) << row.name;
            EXPECT_EQ(row.mayHaveWritten, row.ending != RunEnding::NotBegun) << row.name;
            continue;
        }
        EXPECT_TRUE(statuses.insert(row.exitStatus).second) << row.name;
        // Statuses live in one byte, and stay clear of those a shell gives signals, but for
        // the one that is a signal's.
        EXPECT_GE(row.exitStatus, 0);
        EXPECT_LT(row.exitStatus, row.ending == RunEnding::StoppedBeforeWriting ? 129 : 126)
            << row.name;
        if (row.messageId != 0) {
            EXPECT_FALSE(LoadCatalogueText(row.messageId).empty()) << row.name;
            EXPECT_STRNE(row.caption, "") << row.name;
        }
        // Only up to date tells a check's status from an update's.
        if (row.ending != RunEnding::UpToDate) {
            EXPECT_EQ(row.checkExitStatus, row.exitStatus) << row.name;
        }
        // A success is 0 or says what was found, never a failure's status.
        if (row.success) {
            EXPECT_LT(row.exitStatus, 20) << row.name;
        }
    }
    EXPECT_EQ(ExitStatusOf(RunEnding::Updated, "update"), 0);
    EXPECT_EQ(ExitStatusOf(RunEnding::UpToDate, "update"), 1);
    EXPECT_EQ(ExitStatusOf(RunEnding::UpToDate, "check"), 0);
    EXPECT_EQ(ExitStatusOf(RunEnding::UpdateNeeded, "check"), 2);
    EXPECT_EQ(ExitStatusOf(RunEnding::StoppedBeforeWriting, "update", 15), 143);
    EXPECT_EQ(FindRowOfMessage(kMessageUpdating), nullptr);
    // Message 2000 is a printer not reached; one that another update holds has its own.
    EXPECT_EQ(EndingOfMessage(kMessageNoPrinter), RunEnding::NoPrinter);
    EXPECT_EQ(EndingOfMessage(kMessageInUse), RunEnding::InUse);
    EXPECT_EQ(RowOf(RunEnding::InUse).exitStatus, 75);
    EXPECT_EQ(EndingOfMessage(4242), RunEnding::Failed);
}

// A press on a scripted printer for each message that can end an update: each has its row,
// from which the window takes the caption and style of its box and the console its status.
struct OutcomePress {
    UINT message;
    std::function<void(ScriptedUsb&, ManualClock&)> arrange;
};

const OutcomePress kOutcomePresses[] = {
    {2024, [](ScriptedUsb& usb, ManualClock&) { AttachReadyPrinter(usb); }},
    {2005, [](ScriptedUsb& usb,
              ManualClock&) { AttachReadyPrinter(usb, {VersionReply(PackageNames())}); }},
    {2000, [](ScriptedUsb& usb, ManualClock&) { usb.Attach(0); }},
    {2001,
     [](ScriptedUsb& usb, ManualClock&) {
         AttachReadyPrinter(usb);
         usb.Attach(2);
     }},
    {2002,
     [](ScriptedUsb& usb, ManualClock&) {
         AttachPrinter(usb, StatusReply({{16, 1}}));
     }},
    {2003,
     [](ScriptedUsb& usb, ManualClock&) {
         AttachPrinter(usb, StatusReply({{4, 1}}));
     }},
    {2004, [](ScriptedUsb& usb, ManualClock&) { AttachReadyPrinter(usb, {}); }},
    {2007,
     [](ScriptedUsb& usb, ManualClock& clock) {
         OnNthFrame(AttachReadyPrinter(usb), 1, IsDataFrame,
                    [&clock](ScriptedDevice&) { clock.Advance(180001); });
     }},
    {2008, [](ScriptedUsb& usb, ManualClock&) { AttachPrinter(usb, BusyReply()); }},
    // A printer that another update holds: the device library says so when the open fails.
    {2026,
     [](ScriptedUsb& usb, ManualClock&) {
         AttachReadyPrinter(usb).allowOpen = [](Channel) { return false; };
         usb.failedOpenReason = static_cast<std::uint32_t>(PortReason::InUse);
     }},
    {2011,
     [](ScriptedUsb& usb, ManualClock&) {
         AttachPrinter(usb, StatusReply({{17, 1}}));
     }},
};

TEST(RunEndings, EveryMessageThatEndsAPressHasItsRowAndEveryRowIsReached) {
    std::set<UINT> pressed;
    for (const OutcomePress& press : kOutcomePresses) {
        SCOPED_TRACE(press.message);
        ScriptedUsb usb;
        ManualClock clock{1000};
        press.arrange(usb, clock);
        ScopedUsbLibrary installed{usb};
        ScopedClock clockInPlace{clock};
        RecordingHost host;
        CLutUpdate update{host};
        update.Initialise();

        EXPECT_EQ(update.Download(), press.message);
        EXPECT_THAT(host.messages, ElementsAre(press.message));
        const EndingRow& row = RowOf(update.Report().ending);
        EXPECT_EQ(row.messageId, press.message);
        EXPECT_EQ(&row, FindRowOfMessage(press.message));
        EXPECT_TRUE(!update.Report().written || row.mayHaveWritten) << row.name;
        pressed.insert(press.message);
    }
    // Every message of a row is reached by a press above.
    for (const EndingRow& row : kRunEndings) {
        if (row.messageId != 0) {
            EXPECT_TRUE(pressed.count(row.messageId) == 1) << row.name;
        }
    }
}

// The table of reasons: one row per cause, and every value a text names is put in. A name
// from the printer reaches the line as printable text only.
TEST(EndingReasons, EachCauseHasOneRowAndNoPlaceholderIsLeft) {
    std::set<EndingCause> seen;
    for (const EndingReason& reason : kEndingReasons) {
        EXPECT_TRUE(seen.insert(reason.cause).second) << static_cast<int>(reason.cause);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(EndingCause::VersionsNotTaken) + 1);

    EndingValues values;
    values.count = 3;
    values.seconds = 20;
    values.code = 259;
    values.segment = 9;
    values.name = "SLT\x1b[2J";
    for (const EndingReason& reason : kEndingReasons) {
        if (reason.cause == EndingCause::PrinterNotReached) {
            continue;  // the device library's to say
        }
        const std::string text = EndingReasonText(reason.cause, values);
        EXPECT_EQ(text.find('{'), std::string::npos) << text;
        EXPECT_EQ(text.empty(), reason.cause == EndingCause::None) << text;
    }
    EXPECT_EQ(EndingReasonText(EndingCause::TwoOrMorePrinters, values).rfind("3 printers", 0), 0u);
    // The console names its ways to choose among them; the window, which has none, does not.
    const std::string console =
        EndingReasonText(EndingCause::TwoOrMorePrinters, values, ReasonReader::Console);
    EXPECT_EQ(console.rfind("3 printers", 0), 0u);
    EXPECT_NE(console.find("--device ID"), std::string::npos) << console;
    EXPECT_NE(console.find("list"), std::string::npos) << console;
    EXPECT_NE(console.find("--all"), std::string::npos) << console;
    EXPECT_EQ(EndingReasonText(EndingCause::TwoOrMorePrinters, values).find("--"),
              std::string::npos);
    EXPECT_EQ(EndingReasonText(EndingCause::Printing, values, ReasonReader::Console),
              EndingReasonText(EndingCause::Printing, values));
    EXPECT_NE(EndingReasonText(EndingCause::PrinterError, values).find("error code 259"),
              std::string::npos);
    EXPECT_NE(EndingReasonText(EndingCause::VersionsNotTaken, values)
                  .find("holds \"SLT?[2J\" in segment 9"),
              std::string::npos);
}

// The printers held are named one after the other, with the bytes outside printable ASCII
// escaped so that identifiers stay apart; only the console names --device.
TEST(EndingReasons, PrintersHeldAmongOthersAreNamedAndTheConsoleOffersTheOther) {
    EndingValues values;
    values.count = 3;
    values.printers = {"virtual:a", "virtual:x\xe2\x80\xae"};
    const std::string window = EndingReasonText(EndingCause::PrinterHeldAmongOthers, values);
    EXPECT_EQ(window.rfind("3 printers of the model are attached, and another update or program "
                           "holds virtual:a and virtual:x\\xe2\\x80\\xae, which may be",
                           0),
              0u)
        << window;
    EXPECT_NE(window.find("do not power off or disconnect any printer"), std::string::npos);
    EXPECT_EQ(window.find("--device"), std::string::npos) << window;
    values.printers.push_back("virtual:c");
    const std::string console =
        EndingReasonText(EndingCause::PrinterHeldAmongOthers, values, ReasonReader::Console);
    EXPECT_NE(console.find("holds virtual:a, virtual:x\\xe2\\x80\\xae and virtual:c,"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("--device ID"), std::string::npos) << console;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The state a status reply shows, for the update's checks and the survey of list alike.

struct StateCase {
    const char* name;
    PrinterStatus status;
    PrinterState state;
};

const StateCase kStateCases[] = {
    {"Ready", {0, 0, 0, 0}, PrinterState::Ready},
    {"BusyWinsOverEverything", {5, 1, 1, 1}, PrinterState::Busy},
    {"PrintingWinsOverErrorAndMenu", {5, 1, 1, 0}, PrinterState::Printing},
    {"ErrorWinsOverMenu", {5, 0, 1, 0}, PrinterState::InError},
    {"MenuAlone", {0, 0, 1, 0}, PrinterState::Menu},
};

TEST(PrinterStates, FollowTheUpdatesPrecedence) {
    for (const StateCase& row : kStateCases) {
        EXPECT_EQ(StateOfStatus(row.status), row.state) << row.name;
    }
    EXPECT_STREQ(PrinterStateName(PrinterState::InError), "error");
}
