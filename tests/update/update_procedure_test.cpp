// One press of Download against a scripted printer on the manual clock: every way it can
// end, with its message, the fields afterwards and the end of the press told last, which
// frames reached the printer, and a second press after each ending that runs the whole
// update again; the transfer budget and the status wait at their limits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/system/resources.h"
#include "tests/support/manual_clock.h"
#include "tests/support/named_rows.h"
#include "tests/support/recording_host.h"
#include "tests/support/scoped_current_directory.h"
#include "tests/support/scripted_printer.h"
#include "update/lut_update.h"
#include "update/run_endings.h"

using namespace printer_bytes;
using namespace scripted_printer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace fs = std::filesystem;

namespace {

using named_rows::PrintTo;

// The fixture's members are declared so that each object outlives what refers to it: the scripted
// USB before its installation, the clock before its scope, the host before the update, the image
// data before the resources that point at it. Destruction runs the other way round, so changing
// the order could leave a dangling reference.
class UpdateTest : public ::testing::Test {
  public:
    void SetUp() override {
        // Sleeps go into the same list as the host's calls, so a test can check the order of
        // waits, messages and progress against each other.
        clock.onSleep = [this](DWORD ms) {
            host.timeline.push_back("sleep " + std::to_string(ms));
        };
        update.Initialise();
    }

    // Returns the number of the message the press ended with, or 0 if it showed none.
    UINT Press() { return update.Download(); }

    // An embedded image of that size in place of the built-in one, for the rest of the test.
    void UseImageOfSize(std::size_t size) {
        // The vector may move its memory when it is resized, so the table entry with its pointer
        // has to be filled in after this line, and the resources put in place after that.
        image.assign(size, 0x5A);
        binaries[0] = {"BINARY", 129, image.data(), image.size()};
        programResources = ProgramResources{binaries, {}, {}, {}};
        resources.emplace(programResources);
    }
    void UseNoImage() {
        // With no binaries in the table the lookup of the image finds nothing, which is a
        // different case from an image that is too short.
        programResources = ProgramResources{{}, {}, {}, {}};
        resources.emplace(programResources);
    }
    // The marker is looked for in the current directory, which the fixture has replaced with its
    // own. The file is closed at the end of the statement and so exists before the press.
    void PutMarker() { std::ofstream(currentDirectory.Path() / "Sales.txt") << "x"; }
    // A directory of that name counts as the marker just as a file does; one row of the endings
    // relies on it.
    void PutMarkerDirectory() { fs::create_directory(currentDirectory.Path() / "Sales.txt"); }

    ScopedCurrentDirectory currentDirectory;
    ScriptedUsb usb;
    // Optional so that a test can swap in another set of printers between two presses: emplace
    // removes the old installation before it makes the new one.
    std::optional<ScopedUsbLibrary> installed{std::in_place, usb};
    // Time moves only when the code sleeps or a test moves it, so the sums of waits in the tests
    // are exact.
    ManualClock clock{100000};
    ScopedClock clockInPlace{clock};
    RecordingHost host;
    CLutUpdate update{host};

    std::vector<BYTE> image;
    BinaryResource binaries[1] = {};
    ProgramResources programResources{};
    std::optional<ScopedResources> resources;
};

// ---------------------------------------------------------------------------------------
// Every ending of a press.

struct Ending {
    // Names the test of the row through RowName. GoogleTest accepts only letters, digits and
    // underscores there and refuses duplicates.
    const char* name;
    // Runs after SetUp and before the press. It can change whatever the fixture owns: printers,
    // clock, image and marker.
    std::function<void(UpdateTest&)> arrange;
    UINT message;  // 0: none
    // The two version fields as they stand after the press. On most failures Before is empty while
    // After still has the expected name.
    const char* before;
    const char* after;
    // Data frames the printer received. A frame cut short counts, one whose write failed outright
    // does not.
    std::size_t dataFrames;
};

// A ready reply in all but its first byte, so the refusal can only come from the check of that
// byte.
const Bytes kWrongMagicStatus = [] {
    Bytes reply = ReadyReply();
    reply[0] = 0xE5;
    return reply;
}();
// The names in this reply are those of a good older version; only the changed byte at index 3
// makes it unusable.
const Bytes kWrongMagicVersion = [] {
    Bytes reply = VersionReply(OlderNames());
    reply[3] = '1';
    return reply;
}();

ScriptedDevice& PrinterWithStatus(UpdateTest& test, Bytes statusReply) {
    return AttachPrinter(test.usb, std::move(statusReply));
}

// The rows run roughly in the order in which a press can fail: counting printers, image, opening,
// status, version, transfer, verification. Each spoils one thing in an otherwise working setup, so
// the message can be traced to that one cause.
const Ending kEndings[] = {
    {"NoPrinter", [](UpdateTest& t) { t.usb.Attach(0); }, 2000, "", "SLTA7180", 0},
    {"TwoPrinters",
     [](UpdateTest& t) {
         AttachReadyPrinter(t.usb);
         t.usb.Attach(2);
     },
     2001, "", "SLTA7180", 0},
    {"NoImage",
     [](UpdateTest& t) {
         // The printer is ready, so the missing image alone stops the press. This ending shows no
         // message at all.
         AttachReadyPrinter(t.usb);
         t.UseNoImage();
     },
     0, "", "SLTA7180", 0},
    {"ImageOneByteShort",
     [](UpdateTest& t) {
         AttachReadyPrinter(t.usb);
         // The image needs 800 + 14 * 1552 = 22528 bytes for its fifteen segments, so 22527 is the
         // largest size that must be refused.
         t.UseImageOfSize(22527);
     },
     0, "", "SLTA7180", 0},
    {"PrinterGoneBetweenCountAndOpen",
     [](UpdateTest& t) {
         // Allows the first opening of Pipe00, the one for counting, and refuses each later one.
         // Because of the short circuit, openings of other channels pass without being counted.
         AttachReadyPrinter(t.usb).allowOpen = [opens = 0](Channel channel) mutable {
             return channel != Channel::Pipe00 || ++opens == 1;
         };
     },
     2000, "", "SLTA7180", 0},
    {"StatusReplyWithWrongMagic", [](UpdateTest& t) { PrinterWithStatus(t, kWrongMagicStatus); },
     2008, "", "SLTA7180", 0},
    {"StillBusyAfterTwentySeconds", [](UpdateTest& t) { PrinterWithStatus(t, BusyReply()); }, 2008,
     "", "SLTA7180", 0},
    {"Printing",
     [](UpdateTest& t) {
         PrinterWithStatus(t, StatusReply({{16, 0x01}}));
     },
     2002, "", "SLTA7180", 0},
    {"PrinterError",
     [](UpdateTest& t) {
         PrinterWithStatus(t, StatusReply({{4, 0x01}}));
     },
     2003, "", "SLTA7180", 0},
    {"MenuShown",
     [](UpdateTest& t) {
         PrinterWithStatus(t, StatusReply({{17, 0x01}}));
     },
     2011, "", "SLTA7180", 0},
    {"PrintingAndInErrorAndMenuGivesPrintingAlone",
     [](UpdateTest& t) {
         // Three states are reported at once, yet a single message is expected: printing comes
         // first and ends the checks.
         PrinterWithStatus(t, StatusReply({{15, 0x01}, {5, 0x07}, {17, 1}}));
     },
     2002, "", "SLTA7180", 0},
    {"MarkerFileIgnoresTheMenu",
     [](UpdateTest& t) {
         // Without the marker this same status ends with 2011, as in the row MenuShown; with it
         // the update runs through all thirteen frames.
         PrinterWithStatus(t, StatusReply({{17, 0x01}}));
         t.PutMarker();
     },
     2024, "SLTA7170", "SLTA7180", 13},
    {"MarkerDirectoryIgnoresPrintingAndError",
     [](UpdateTest& t) {
         PrinterWithStatus(t, StatusReply({{16, 0x01}, {5, 0x01}}));
         t.PutMarkerDirectory();
     },
     2024, "SLTA7170", "SLTA7180", 13},
    {"MarkerFileStillNeedsTheReadyPrinter",
     [](UpdateTest& t) {
         // The marker lifts the printing, error and menu checks but not the wait for a ready
         // reply, so a busy printer still ends with 2008.
         PrinterWithStatus(t, BusyReply());
         t.PutMarker();
     },
     2008, "", "SLTA7180", 0},
    {"VersionRequestNotWritten",
     [](UpdateTest& t) {
         // The hook acts when the status request arrives, so the write that fails is the one after
         // it, the version request.
         OnNthFrame(AttachReadyPrinter(t.usb), 1, IsStatusRequest,
                    [](ScriptedDevice& printer) { printer.FailNextWrite(); });
     },
     2004, "", "SLTA7180", 0},
    {"NoVersionReply", [](UpdateTest& t) { AttachReadyPrinter(t.usb, {}); }, 2004, "", "SLTA7180",
     0},
    {"VersionReplyWithWrongMagic",
     [](UpdateTest& t) { AttachReadyPrinter(t.usb, {kWrongMagicVersion}); }, 2004, "", "SLTA7180",
     0},
    {"VersionReplyOneByteShort",
     [](UpdateTest& t) {
         Bytes reply = VersionReply(OlderNames());
         reply.pop_back();
         AttachReadyPrinter(t.usb, {reply});
     },
     2004, "", "SLTA7180", 0},
    {"AlreadyUpToDate",
     [](UpdateTest& t) { AttachReadyPrinter(t.usb, {VersionReply(PackageNames())}); }, 2005,
     "SLTA7180", "SLTA7180", 0},
    {"ThirdDataFrameNotWritten",
     [](UpdateTest& t) {
         // Set off by the second data frame, the failure hits the third. Two frames have arrived
         // by then and no more may follow.
         OnNthFrame(AttachReadyPrinter(t.usb), 2, IsDataFrame,
                    [](ScriptedDevice& printer) { printer.FailNextWrite(); });
     },
     2008, "", "SLTA7180", 2},
    {"LastDataFrameWrittenShort",
     [](UpdateTest& t) {
         // The last frame is 512 + 1552 = 2064 bytes long, so 2000 leaves it 64 short. The printer
         // has received thirteen frames, yet the press must fail without going on to the
         // verification.
         OnNthFrame(AttachReadyPrinter(t.usb), 12, IsDataFrame,
                    [](ScriptedDevice& printer) { printer.ShortenNextWrite(2000); });
     },
     2008, "", "SLTA7180", 13},
    {"BudgetRunsOutAfterTheFifthFrame",
     [](UpdateTest& t) {
         // One millisecond over the budget of 180000. The fifth frame itself was written, but the
         // check after it stops the transfer before the sixth.
         OnNthFrame(AttachReadyPrinter(t.usb), 5, IsDataFrame,
                    [&t](ScriptedDevice&) { t.clock.Advance(180001); });
     },
     2007, "", "SLTA7180", 5},
    {"VerificationRequestNotWritten",
     [](UpdateTest& t) {
         // After the thirteenth frame the next write is the version request of the verification.
         // Its failure gives 2008, while the same failure before the transfer gives 2004.
         OnNthFrame(AttachReadyPrinter(t.usb), 13, IsDataFrame,
                    [](ScriptedDevice& printer) { printer.FailNextWrite(); });
     },
     2008, "", "SLTA7180", 13},
    {"NoVerificationReply",
     [](UpdateTest& t) {
         // The first version request is answered as usual. Emptying the queue at the second leaves
         // the verification without a reply, after the data has gone out.
         OnNthFrame(AttachReadyPrinter(t.usb), 2, IsVersionRequest,
                    [](ScriptedDevice& printer) { printer.replies.clear(); });
     },
     2004, "", "SLTA7180", 13},
    {"VerificationReplyWithWrongMagic",
     [](UpdateTest& t) {
         AttachReadyPrinter(t.usb, {VersionReply(OlderNames()), kWrongMagicVersion});
     },
     2004, "", "SLTA7180", 13},
    {"VersionsUnchangedAfterTheTransfer",
     [](UpdateTest& t) {
         // The second reply repeats the old version, so After shows what was really read,
         // SLTA7170, instead of the expected name.
         AttachReadyPrinter(t.usb, {VersionReply(OlderNames()), VersionReply(OlderNames())});
     },
     2008, "", "SLTA7170", 13},
    {"Success", [](UpdateTest& t) { AttachReadyPrinter(t.usb); }, 2024, "SLTA7170", "SLTA7180", 13},
};

class UpdateEndingTest : public UpdateTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(UpdateEndingTest, ShowsItsMessageAndLeavesTheWindowReady) {
    const Ending& ending = GetParam();
    ending.arrange(*this);

    EXPECT_EQ(Press(), ending.message);

    if (ending.message == 0) {
        EXPECT_THAT(host.messages, IsEmpty());
    } else {
        EXPECT_THAT(host.messages, ElementsAre(ending.message));
    }
    EXPECT_EQ(host.shownBefore, ending.before);
    EXPECT_EQ(host.shownAfter, ending.after);
    EXPECT_EQ(update.BeforeVersion(), ending.before);
    EXPECT_EQ(update.AfterVersion(), ending.after);
    // The report says the same: the ending of its message, Before as the press leaves it
    // but kept once writing began (a failure of the transfer empties the field, not the
    // record of what the printer held), After only once read back (the only way it can
    // differ from the expected name), and written exactly when a data frame went out.
    const UpdateReport& report = update.Report();
    EXPECT_EQ(report.messageId, ending.message);
    EXPECT_EQ(RowOf(report.ending).messageId, ending.message);
    EXPECT_EQ(report.before.value_or(""), ending.dataFrames > 0 ? OlderNames()[0] : ending.before);
    const bool readBack = ending.message == 2024 || std::string(ending.after) != "SLTA7180";
    EXPECT_EQ(report.after.has_value(), readBack);
    EXPECT_EQ(report.after.value_or(ending.after), ending.after);
    EXPECT_EQ(report.written, ending.dataFrames > 0);
    if (report.written) {
        EXPECT_TRUE(RowOf(report.ending).mayHaveWritten) << RowOf(report.ending).name;
    }
    // The reason given with the message is the report's detail.
    EXPECT_EQ(report.detail, host.reasons.empty() ? "" : host.reasons.back().second);
    // The press is over only at the very end, after its message.
    ASSERT_GE(host.timeline.size(), 2u);
    EXPECT_EQ(host.timeline.front(), "press started");
    EXPECT_EQ(host.timeline.back(), "press ended");
    EXPECT_FALSE(host.pressRunning);

    // Nothing went out after the failing frame, nothing is left held or open.
    if (usb.Device(0).frames.size() > 0 || ending.dataFrames > 0) {
        EXPECT_EQ(DataFrames(usb.Device(0)).size(), ending.dataFrames);
    }
    EXPECT_EQ(host.progressWindowsOpened, ending.dataFrames > 0 ? 1 : 0);
    EXPECT_EQ(host.progressWindowsAlive, 0);
    EXPECT_EQ(usb.OpenHandles(), 0);

    // A second press takes everything anew: a fresh printer, the built-in image, no marker.
    resources.reset();
    std::error_code ignored;
    fs::remove_all(currentDirectory.Path() / "Sales.txt", ignored);
    ScriptedUsb freshUsb;
    installed.emplace(freshUsb);
    ScriptedDevice& fresh = AttachReadyPrinter(freshUsb);
    host.messages.clear();
    EXPECT_EQ(Press(), 2024u);
    EXPECT_EQ(DataFrames(fresh).size(), 13u);
    EXPECT_EQ(update.BeforeVersion(), "SLTA7170");
    EXPECT_EQ(update.AfterVersion(), "SLTA7180");
    EXPECT_EQ(freshUsb.OpenHandles(), 0);
    installed.reset();
}

INSTANTIATE_TEST_SUITE_P(EveryEnding, UpdateEndingTest, ::testing::ValuesIn(kEndings),
                         named_rows::RowName{});

// A press that found the printer up to date keeps Before; that is its own: the next press,
// which then fails in the transfer, empties Before as any failure does.
TEST_F(UpdateTest, AFailureAfterAPressThatFoundThePrinterUpToDateEmptiesBefore) {
    // The printer answers with the package's own version, so the press ends before any data is
    // sent, with Before filled in.
    AttachReadyPrinter(usb, {VersionReply(PackageNames())});
    ASSERT_EQ(Press(), 2005u);
    ASSERT_EQ(update.BeforeVersion(), "SLTA7180");

    ScriptedUsb olderUsb;
    installed.emplace(olderUsb);
    // The third data frame fails, after Before has been read as SLTA7170. Neither this value nor
    // the SLTA7180 of the first press may remain.
    OnNthFrame(AttachReadyPrinter(olderUsb), 2, IsDataFrame,
               [](ScriptedDevice& printer) { printer.FailNextWrite(); });
    host.messages.clear();
    EXPECT_EQ(Press(), 2008u);
    EXPECT_THAT(host.messages, ElementsAre(2008u));
    EXPECT_EQ(update.BeforeVersion(), "");
    EXPECT_EQ(host.shownBefore, "");
    // Has to happen before olderUsb goes out of scope, since the fixture's installation refers to
    // it.
    installed.reset();
}

// ---------------------------------------------------------------------------------------
// Whether the printer was written, as the report says it.

// A host that may refuse to begin writing, as one does that was asked to stop.
class RefusingHost : public RecordingHost {
  public:
    bool BeginWriting() override {
        // Counted even when the answer is no, so the test can tell that the question was asked
        // once per press and not once per frame.
        ++beginWritingCalls;
        return allowWriting;
    }
    void WritingBegins(const UpdateReport& report) override {
        // Stored as a copy, because the update goes on changing its report afterwards; the written
        // flag in the copy must still be false when the final one is true.
        starts.push_back(report);
        // The function is empty until a test sets it, and calling an empty std::function would
        // throw; 0 is noted in that case.
        dataFramesAtStart.push_back(dataFramesSoFar ? dataFramesSoFar() : 0);
    }
    bool allowWriting = true;
    int beginWritingCalls = 0;
    // The report as each start of writing gave it, and how many data frames the printer had
    // received by then.
    std::vector<UpdateReport> starts;
    std::vector<std::size_t> dataFramesAtStart;
    std::function<std::size_t()> dataFramesSoFar;
};

struct FirstFrameCase {
    const char* name;
    bool allowWriting;
    // Bytes the first data frame moves; none: all of it.
    std::optional<DWORD> firstFrameMoves;
    RunEnding ending;
    // Expected written flag of the report, which follows the bytes that moved and not the ending:
    // Failed occurs below with both values.
    bool written;
};

const FirstFrameCase kFirstFrameCases[] = {
    {"StoppedBeforeTheFirstFrame", false, std::nullopt, RunEnding::StoppedBeforeWriting, false},
    {"FirstFrameMovesNoByte", true, 0, RunEnding::Failed, false},
    {"FirstFrameMovesOneByte", true, 1, RunEnding::Failed, true},
    {"WholeUpdate", true, std::nullopt, RunEnding::Updated, true},
};

// Stands apart from UpdateTest because it needs a host that can refuse; the test therefore sets up
// its own USB, clock and update, again with each object declared before its user.
class FirstFrameTest : public ::testing::TestWithParam<FirstFrameCase> {};

TEST_P(FirstFrameTest, WrittenOnceTheFirstDataFrameMovedAByte) {
    const FirstFrameCase& row = GetParam();
    ScriptedUsb usb;
    ScopedUsbLibrary installed{usb};
    ManualClock clock{1000};
    ScopedClock clockInPlace{clock};
    RefusingHost host;
    host.allowWriting = row.allowWriting;
    CLutUpdate update{host};
    update.Initialise();
    ScriptedDevice& printer = AttachReadyPrinter(usb);
    if (row.firstFrameMoves) {
        // The first data frame follows the version request.
        OnNthFrame(printer, 1, IsVersionRequest, [moves = *row.firstFrameMoves](ScriptedDevice& p) {
            p.ShortenNextWrite(moves);
        });
    }

    host.dataFramesSoFar = [&printer] { return DataFrames(printer).size(); };

    update.Download();

    const UpdateReport& report = update.Report();
    EXPECT_EQ(report.ending, row.ending) << RowOf(report.ending).name;
    EXPECT_EQ(report.written, row.written);
    EXPECT_EQ(host.beginWritingCalls, 1);
    // The start of writing is told once writing may begin, before the first data frame, with
    // the version read before.
    ASSERT_EQ(host.starts.size(), row.allowWriting ? 1u : 0u);
    if (row.allowWriting) {
        EXPECT_EQ(host.dataFramesAtStart[0], 0u);
        EXPECT_EQ(host.starts[0].before, "SLTA7170");
        EXPECT_FALSE(host.starts[0].written);
    }
    if (!row.allowWriting) {
        // Nothing went out and nothing was said; the fields are left as after a failure, and
        // the report keeps the name that was read.
        EXPECT_THAT(DataFrames(printer), IsEmpty());
        EXPECT_THAT(host.messages, IsEmpty());
        EXPECT_EQ(report.before, "SLTA7170");
        EXPECT_EQ(report.messageId, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstFrameTest, ::testing::ValuesIn(kFirstFrameCases),
                         named_rows::RowName{});

// ---------------------------------------------------------------------------------------
// The whole of a successful press, in order.

TEST_F(UpdateTest, SuccessfulPressInOrder) {
    // Three sources write to one timeline: the host's calls, the sleeps and the frames noted by
    // the hook below. That makes the order between them testable, which separate lists would not.
    ScriptedDevice& printer = AttachReadyPrinter(usb);
    printer.OnFrame([this](ScriptedDevice&, std::span<const BYTE> frame) {
        const Bytes bytes(frame.begin(), frame.end());
        // Byte 5 of a data frame is its code and is written in decimal, so code 0x12 appears as ">
        // data 18". An unknown frame is noted in hex and would make the comparison fail with its
        // content visible.
        host.timeline.push_back(bytes == kEwuCommand       ? "> EWU"
                                : bytes == kStatusRequest  ? "> status"
                                : bytes == kVersionRequest ? "> version"
                                : IsDataFrame(bytes)       ? "> data " + std::to_string(bytes[5])
                                                           : "> other " + Hex(frame));
    });
    ASSERT_EQ(Press(), 2024u);

    // The clock reads 100000 + 50 + 1000 when the transfer starts.
    std::vector<std::string> expected = {"press started",
                                         "versions |SLTA7180",
                                         "> EWU",
                                         "> status",
                                         "sleep 50",
                                         "> version",
                                         "sleep 1000",
                                         "versions SLTA7170|SLTA7180",
                                         "progress open 1000",
                                         "range 0 100",
                                         "pos 0",
                                         "clock 101050 180000",
                                         "progress message 2025"};
    // One value for each of the fifteen segments, in order. -1 marks segments 1 and 8, which are
    // not sent.
    const int codes[] = {0x00, -1,   0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                         -1,   0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
    for (int code : codes) {
        if (code >= 0) {
            expected.push_back("> data " + std::to_string(code));
        }
        // The bar advances for the skipped segments too, so it takes fifteen steps for thirteen
        // frames.
        expected.push_back("advance");
    }
    expected.push_back("> version");
    // The wait before the verification reply is read: 1000 ms in ten steps of 100, with the bar
    // moving after each sleep.
    for (int i = 0; i < 10; ++i) {
        expected.push_back("sleep 100");
        expected.push_back("advance");
    }
    // The progress window is closed before the message appears, and the end of the press comes
    // after both.
    for (const char* line : {"versions SLTA7170|SLTA7180", "pos 99", "pos 100", "sleep 500",
                             "progress closed", "message 2024", "press ended"}) {
        expected.push_back(line);
    }
    EXPECT_EQ(host.timeline, expected);
}

TEST_F(UpdateTest, DataFramesCarryTheEmbeddedImageSegmentBySegment) {
    ScriptedDevice& printer = AttachReadyPrinter(usb);
    ASSERT_EQ(Press(), 2024u);

    std::unique_ptr<BYTE[]> embedded;
    DWORD embeddedSize = 0;
    ASSERT_TRUE(LoadResourceData(129, embedded, embeddedSize));
    // The image may be longer than the fifteen segments need, but not shorter; the comparisons
    // below read from it by offset.
    ASSERT_GE(embeddedSize, 22528u);

    struct Sent {
        int segment;
        BYTE code;
    };
    // Segments 1 and 8 are missing, so position in this list and segment number drift apart.
    // Segments 2 to 7 have their own number as code; from 9 on it is the number plus 9, so 9
    // becomes 18, or 0x12.
    const Sent sent[] = {{0, 0x00},  {2, 0x02},  {3, 0x03}, {4, 0x04},  {5, 0x05},
                         {6, 0x06},  {7, 0x07},  {9, 0x12}, {10, 0x13}, {11, 0x14},
                         {12, 0x15}, {13, 0x16}, {14, 0x17}};
    const std::vector<Bytes> frames = DataFrames(printer);
    ASSERT_EQ(frames.size(), std::size(sent));
    std::size_t payloadBytes = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("segment " + std::to_string(sent[i].segment));
        // The first segment has 800 bytes and the others 1552 each. Skipped segments still take up
        // their place in the image: segment 2 starts at 800 + 1552 = 2352, not at 800.
        const std::size_t offset = sent[i].segment == 0 ? 0 : 800 + 1552 * (sent[i].segment - 1);
        const std::size_t length = sent[i].segment == 0 ? 800 : 1552;
        // A header of 512 bytes precedes the payload. This has to be an ASSERT, since the checks
        // below step through the frame on the strength of its size.
        ASSERT_EQ(frames[i].size(), 512 + length);
        EXPECT_EQ(frames[i][5], sent[i].code);
        EXPECT_TRUE(std::all_of(frames[i].begin() + 6, frames[i].begin() + 512,
                                [](BYTE b) { return b == 0; }));
        EXPECT_TRUE(std::equal(frames[i].begin() + 512, frames[i].end(), embedded.get() + offset));
        payloadBytes += length;
    }
    // 800 + 12 * 1552 = 19424, the total that the progress is told as well.
    EXPECT_EQ(payloadBytes, 19424u);
    // The segment-2 and segment-9 payloads start where the image's segments do.
    EXPECT_TRUE(std::equal(frames[1].begin() + 512, frames[1].end(), embedded.get() + 2352));
    EXPECT_TRUE(std::equal(frames[7].begin() + 512, frames[7].end(), embedded.get() + 13216));
}

TEST_F(UpdateTest, WithoutAProgressWindowTheUpdateGoesOnAndWaitsInOneSleep) {
    AttachReadyPrinter(usb);
    // A progress window that cannot be created is no reason to stop: the press must succeed
    // without one.
    host.progressCreates = false;
    ASSERT_EQ(Press(), 2024u);

    EXPECT_EQ(DataFrames(usb.Device(0)).size(), 13u);
    EXPECT_EQ(std::count(host.timeline.begin(), host.timeline.end(), "advance"), 0);
    // The pause after the status reply, the wait for the version, the verification wait in one
    // piece instead of ten steps, and the pause at the end.
    EXPECT_EQ(clock.sleeps, (std::vector<DWORD>{50, 1000, 1000, 500}));
    EXPECT_EQ(update.AfterVersion(), "SLTA7180");
}

// ---------------------------------------------------------------------------------------
// The transfer budget, measured after every written frame.

struct BudgetCase {
    const char* name;
    DWORD clockStart;
    int frame;      // the data frame (1-13) after which the clock jumps
    DWORD elapsed;  // the time then elapsed since the transfer started
    UINT message;
    std::size_t dataFrames;
};

// The limit is inclusive: 180000 ms pass and 180001 fail. In the wrapping rows the transfer starts
// 5000 ms before the counter returns to 0, so 170000 ms later it reads 165000. Only an unsigned
// difference of the two readings gives the true elapsed time; comparing with a computed deadline
// would go wrong.
const BudgetCase kBudgetCases[] = {
    {"ExactlyTheBudgetAfterTheLastFramePasses", 100000, 13, 180000, 2024, 13},
    {"OneMillisecondMoreAfterTheLastFrameFails", 100000, 13, 180001, 2007, 13},
    {"OneMillisecondMoreAfterTheFirstFrameFails", 100000, 1, 180001, 2007, 1},
    {"ExactlyTheBudgetAfterTheSeventhFramePasses", 100000, 7, 180000, 2024, 13},
    {"CounterWrapsDuringTheTransferWithinTheBudget", 0xFFFFFFFFu - 1049u - 5000u, 3, 170000, 2024,
     13},
    {"CounterWrapsDuringTheTransferPastTheBudget", 0xFFFFFFFFu - 1049u - 5000u, 3, 180001, 2007, 3},
};

class TransferBudgetTest : public UpdateTest, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(TransferBudgetTest, IsTestedStrictlyAfterEveryFrame) {
    const BudgetCase& budgetCase = GetParam();
    // Has to precede the press, because the start of the transfer is worked out from this value.
    clock.Set(budgetCase.clockStart);
    ScriptedDevice& printer = AttachReadyPrinter(usb);
    // The transfer starts after the status reply's pause and the version wait.
    const DWORD transferStart = budgetCase.clockStart + 50 + 1000;
    // The clock jumps while the frame is being written, so the check right after that frame
    // already sees it. Nothing sleeps between data frames, so after exactly 180000 ms at the
    // seventh frame the remaining six still find the budget unexceeded.
    OnNthFrame(printer, budgetCase.frame, IsDataFrame,
               [&](ScriptedDevice&) { clock.Set(transferStart + budgetCase.elapsed); });

    EXPECT_EQ(Press(), budgetCase.message);
    EXPECT_EQ(DataFrames(printer).size(), budgetCase.dataFrames);
}

INSTANTIATE_TEST_SUITE_P(Edges, TransferBudgetTest, ::testing::ValuesIn(kBudgetCases),
                         named_rows::RowName{});

// ---------------------------------------------------------------------------------------
// The status wait: a busy printer is asked again until it is ready, for 20 s at most.

struct BusyCase {
    const char* name;
    DWORD busyMs;  // from the first status request on
    UINT message;
};

// The rows lie one second and more to either side of the 20000 ms limit, so they don't depend on
// how often the printer is asked.
const BusyCase kBusyCases[] = {
    {"BusyForThreeSecondsIsUpdated", 3000, 2024},
    {"BusyForNineteenSecondsIsUpdated", 19000, 2024},
    {"BusyForTwentyOneSecondsIsNot", 21000, 2008},
    {"BusyForTwentyFiveSecondsIsNot", 25000, 2008},
};

class StatusWaitTest : public UpdateTest, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(StatusWaitTest, GivesABusyPrinterTwentySeconds) {
    // Attached by hand rather than with a fixed status reply, since the answer here depends on the
    // time of each request.
    usb.Attach(1);
    ScriptedDevice& printer = usb.Device(0);
    printer.Answer(kVersionRequest, OlderThenPackageVersions());
    std::optional<DWORD> firstRequest;
    printer.OnFrame([&](ScriptedDevice& device, std::span<const BYTE> frame) {
        // Other frames pass through the hook as well and must not start the busy time or get a
        // status reply.
        if (!IsStatusRequest(Bytes(frame.begin(), frame.end()))) {
            return;
        }
        if (!firstRequest) {
            // The busy time counts from the first request and not from the start of the test, the
            // same moment from which the update's wait is measured here.
            firstRequest = clock.Now();
        }
        const bool busy = clock.Now() - *firstRequest < GetParam().busyMs;
        // The reply is queued while the request is being written, so it is there when the update
        // reads. Each request gets exactly one.
        device.replies.push_back(busy ? BusyReply() : ReadyReply());
    });

    EXPECT_EQ(Press(), GetParam().message);
    EXPECT_EQ(DataFrames(printer).size(), GetParam().message == 2024 ? 13u : 0u);
    EXPECT_GT(printer.CountFrames(kStatusRequest), 1u) << "the printer was asked again";
}

INSTANTIATE_TEST_SUITE_P(Limit, StatusWaitTest, ::testing::ValuesIn(kBusyCases),
                         named_rows::RowName{});

// What the host hears beside the window's boxes: the wait for a busy printer as it goes, and
// why the update gave up, before the message.
TEST_F(UpdateTest, ABusyPrinterIsWaitedForAloudAndTheReasonComesBeforeTheMessage) {
    PrinterWithStatus(*this, BusyReply());
    EXPECT_EQ(Press(), 2008u);
    ASSERT_GE(host.waits.size(), 30u);
    for (std::size_t i = 0; i < host.waits.size(); ++i) {
        // Each report of the wait gives the time waited so far and the limit, so a host can show
        // both without knowing the limit itself.
        EXPECT_EQ(host.waits[i].second, 20000u);
        if (i > 0) {
            EXPECT_GT(host.waits[i].first, host.waits[i - 1].first);
        }
    }
    EXPECT_LT(host.waits.front().first, 1000u);
    // The last report reaches the limit, so a host hears of the wait up to the moment the update
    // gives up.
    EXPECT_GE(host.waits.back().first, 20000u);
    ASSERT_EQ(host.reasons.size(), 1u);
    // The first member is how many messages had been shown when the reason came; 0 puts it ahead
    // of the message.
    EXPECT_EQ(host.reasons[0].first, 0u) << "before the message it explains";
    // rfind with position 0 can match only at the start, so this checks the beginning of the text
    // and leaves the rest open.
    EXPECT_EQ(host.reasons[0].second.rfind("The printer stayed busy for 20 s", 0), 0u)
        << host.reasons[0].second;
}

TEST_F(UpdateTest, TheProgressHearsOfTheDataSentAndTheVerificationWait) {
    AttachReadyPrinter(usb);
    EXPECT_EQ(Press(), 2024u);
    ASSERT_EQ(host.dataSent.size(), 13u);
    // The first value is the running total of payload bytes and the second the final total. The
    // 512-byte headers are left out, or the first frame would count as 1312 instead of 800.
    EXPECT_EQ(host.dataSent.front(), std::make_pair(DWORD{800}, DWORD{19424}));
    EXPECT_EQ(host.dataSent.back(), std::make_pair(DWORD{19424}, DWORD{19424}));
    // One report per step of 100 ms, from 100 to 1000, each made once the step has been slept.
    ASSERT_EQ(host.verificationWaits.size(), 10u);
    EXPECT_EQ(host.verificationWaits.front(), std::make_pair(DWORD{100}, DWORD{1000}));
    EXPECT_EQ(host.verificationWaits.back(), std::make_pair(DWORD{1000}, DWORD{1000}));
    // A success has nothing more to say, and no marker was there.
    EXPECT_TRUE(host.reasons.empty());
    EXPECT_TRUE(host.markers.empty());
}

TEST_F(UpdateTest, TheMarkerIsToldWhenItIsInEffect) {
    // This status shows the menu and would end the press with 2011, so reaching 2024 proves that
    // the marker took effect.
    PrinterWithStatus(*this, StatusReply({{17, 0x01}}));
    PutMarker();
    EXPECT_EQ(Press(), 2024u);
    EXPECT_THAT(host.markers, ElementsAre("Sales.txt"));
}

// ---------------------------------------------------------------------------------------
// The wait with progress on its own.

TEST_F(UpdateTest, WaitWithProgressSleepsInStepsOrOnce) {
    struct Case {
        DWORD milliseconds;
        bool withProgress;
        DWORD step;
        std::vector<DWORD> sleeps;
        long advances;
    };
    // With progress only whole steps are slept: 1050 ms in steps of 100 give ten sleeps and drop
    // the last 50 ms, and 99 ms give none at all. Without progress the full time is slept at once
    // and the step plays no part.
    const Case cases[] = {
        {1000, true, 100, std::vector<DWORD>(10, 100), 10},
        {1000, true, 0, std::vector<DWORD>(10, 100), 10},  // a step of 0 counts as 100
        {1050, true, 100, std::vector<DWORD>(10, 100), 10},
        {99, true, 100, {}, 0},
        {1000, false, 100, {1000}, 0},
        {1000, false, 0, {1000}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.milliseconds) + " ms, step " + std::to_string(c.step) +
                     (c.withProgress ? ", with progress" : ", without"));
        // All rows share the fixture's clock and host, so sleeps and advances of the row before
        // have to be cleared first.
        clock.sleeps.clear();
        host.timeline.clear();
        RecordingProgress progress(host);
        CLutUpdate::WaitWithProgress(c.milliseconds, c.withProgress ? &progress : nullptr, c.step);
        EXPECT_EQ(clock.sleeps, c.sleeps);
        EXPECT_EQ(std::count(host.timeline.begin(), host.timeline.end(), "advance"), c.advances);
    }
}

}  // namespace
