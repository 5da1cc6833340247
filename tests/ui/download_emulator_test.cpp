// Download pressed in the real main window, against the real device library and printer
// emulators over their sockets: the success path and every ending that an emulated printer
// can be made to produce, each followed by a second press against a fresh printer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/resources.h"
#include "platform/window/message_box.h"
#include "platform/window/win_app.h"
#include "res/control_ids.h"
#include "tests/support/emulated_printer.h"
#include "tests/support/foreign_hold.h"
#include "tests/support/history_entries.h"
#include "tests/support/lut_test_names.h"
#include "tests/support/named_rows.h"
#include "tests/support/scoped_current_directory.h"
#include "ui/lut_update_dlg.h"
#include "ui/progress_dlg.h"
#include "update/run_endings.h"
#include "usb/usb_library.h"

namespace {

using named_rows::PrintTo;

constexpr UINT kWarning = 0x30;
constexpr UINT kInformation = 0x40;

// One message box as it stood when it came up. The fields are filled inside the handler, because
// the progress window and the box's owner can no longer be checked once the press has ended.
struct ShownBox {
    std::string text;
    std::string caption;
    UINT style;
    bool ownedByTheMainWindow;
    int progressWindowsShown;
};

// One way for a press to end, with the printer that brings it about. The test body also compares
// two of the names, "DataFrameNotWritten" and "VersionsUnchangedAfterTheTransfer", so renaming
// those rows changes what is expected of them.
struct Row {
    const char* name;
    // Emulator options; none: no printer attached at all.
    std::optional<std::vector<std::string>> printer;
    // How many devices StartPrinter waits for. The history is expected to name the printer only
    // when this is 1.
    int devices;
    // Puts Sales.txt in the current directory before the press. The same --menu printer ends with
    // 2011 without it and with 2024 with it.
    bool marker;
    UINT message;
    const char* caption;
    UINT style;
    // What Before holds once the press has ended, and what the history records; an empty text here
    // means null there.
    const char* before;
    // What After holds in the window. The history gets it only when the versions were read back,
    // so AlreadyUpToDate shows SLTA7180 in the window and records null.
    const char* after;
    // A failure of the transfer is shown over the progress window, still open.
    bool overProgress;
};

using Options = std::vector<std::string>;

// Some messages appear both before and during the transfer, and only overProgress tells them
// apart: 2004 comes without a progress window for a bad first version reply, and over one for a
// bad verification reply.
const Row kRows[] = {
    {"Success", Options{}, 1, false, 2024, "Success!", kWarning, "SLTA7170", "SLTA7180", false},
    {"NoPrinter", std::nullopt, 0, false, 2000, "Error", kWarning, "", "SLTA7180", false},
    {"TwoPrinters", Options{"--devices", "2"}, 2, false, 2001, "Error", kWarning, "", "SLTA7180",
     false},
    {"StatusReplyWithWrongMagic", Options{"--bad-magic", "status"}, 1, false, 2008, "Error",
     kWarning, "", "SLTA7180", false},
    {"NoStatusReply", Options{"--no-reply", "status"}, 1, false, 2008, "Error", kWarning, "",
     "SLTA7180", false},
    {"Printing", Options{"--printing"}, 1, false, 2002, "Error", kWarning, "", "SLTA7180", false},
    {"PrinterError", Options{"--error", "0x0103"}, 1, false, 2003, "Error", kWarning, "",
     "SLTA7180", false},
    {"MenuShown", Options{"--menu"}, 1, false, 2011, "Error", kWarning, "", "SLTA7180", false},
    {"MenuShownWithTheMarkerFile", Options{"--menu"}, 1, true, 2024, "Success!", kWarning,
     "SLTA7170", "SLTA7180", false},
    {"VersionReplyWithWrongMagic", Options{"--bad-magic", "version"}, 1, false, 2004, "Error",
     kWarning, "", "SLTA7180", false},
    {"VersionReplyOneByteShort", Options{"--short-reply", "version"}, 1, false, 2004, "Error",
     kWarning, "", "SLTA7180", false},
    {"AlreadyUpToDate", Options{"--up-to-date"}, 1, false, 2005, "Version Check", kInformation,
     "SLTA7180", "SLTA7180", false},
    {"DataFrameNotWritten", Options{"--drop-pipe", "version:1"}, 1, false, 2008, "Error", kWarning,
     "", "SLTA7180", true},
    {"VerificationReplyWithWrongMagic", Options{"--bad-magic", "version:2"}, 1, false, 2004,
     "Error", kWarning, "", "SLTA7180", true},
    {"NoVerificationReply", Options{"--no-reply", "version:2"}, 1, false, 2004, "Error", kWarning,
     "", "SLTA7180", true},
    {"VersionsUnchangedAfterTheTransfer", Options{"--ignore-frames"}, 1, false, 2008, "Error",
     kWarning, "", "SLTA7170", true},
};

class DownloadAgainstTheEmulator : public ::testing::TestWithParam<Row> {
  public:
    static void SetUpTestSuite() { ASSERT_TRUE(usbLibrary.Bind("Velqport.dll")); }

    // The state directory is set before any press, so the history starts inside this test's own
    // directory and the exact line counts below hold.
    void SetUp() override {
        environment.Set("XDG_STATE_HOME", (currentDirectory.Path() / "state").string());
        application.mainWindow = &dialog;
        ASSERT_TRUE(dialog.Create(nullptr));
    }

    QPushButton* Download() {
        return qobject_cast<QPushButton*>(dialog.GetDlgItem(kDownloadButtonId));
    }

    // Presses Download as a user does, and returns once the press has ended.
    std::vector<ShownBox> Press() {
        std::vector<ShownBox> boxes;
        // The handler answers each box at once, so no box waits for a user, and it stays in place
        // only until this function returns.
        ScopedMessageBoxHandler recorder([&](const MessageBoxRequest& request) {
            int progressShown = 0;
            // A progress window may still exist as a child while hidden, so only visible ones are
            // counted.
            for (const CProgressDlg* progress : dialog.findChildren<CProgressDlg*>()) {
                progressShown += progress->isVisible() ? 1 : 0;
            }
            boxes.push_back({request.text, request.caption, request.style, request.owner == &dialog,
                             progressShown});
            return IDOK_RESULT;
        });
        // The click is delivered synchronously: the whole press, boxes included, runs inside this
        // call, and the list is complete when it returns.
        QTest::mouseClick(Download(), Qt::LeftButton);
        return boxes;
    }

    // Returns only after waiting for the devices to attach, so that the press does not run ahead
    // of the emulator. The check is an EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    std::unique_ptr<EmulatorProcess> StartPrinter(const std::string& name, const Options& options,
                                                  int devices) {
        auto printer = std::make_unique<EmulatorProcess>(root, name, options);
        EXPECT_TRUE(printer->WaitAttached(devices)) << printer->Output();
        return printer;
    }

    // Waits for the process to exit before letting go of it, so the next printer does not share
    // the device root with this one. The caller's pointer is null afterwards.
    static void Stop(std::unique_ptr<EmulatorProcess>& printer) {
        printer->Process().Signal(SIGTERM);
        EXPECT_TRUE(printer->Process().WaitForExit(kProcessPatience));
        printer.reset();
    }

    // The versions the printer reports now, asked over its own sockets.
    static std::vector<std::string> VersionsHeldBy(const EmulatorProcess& printer) {
        RawConnection toPrinter(printer.DevicePath() / "PIPE00");
        RawConnection fromPrinter(printer.DevicePath() / "PIPE01");
        std::vector<std::string> names;
        // A request that cannot be sent, like a reply that does not come, gives an empty list,
        // which the caller's check for 15 names turns into a failure.
        if (!toPrinter.Send(printer_bytes::kVersionRequest)) {
            return names;
        }
        const auto reply = fromPrinter.Receive();
        for (std::size_t i = 0; reply && i < 15; ++i) {
            names.push_back(printer_bytes::NameInVersionReply(*reply, i));
        }
        return names;
    }

    TestDeviceRoot root;
    ScopedCurrentDirectory currentDirectory;
    ScopedEnvironment environment;
    CWinApp application;
    CLutUpdateDlg dialog;
};

TEST_P(DownloadAgainstTheEmulator, EndsWithItsMessageAndASecondPressSucceeds) {
    const Row& row = GetParam();
    std::unique_ptr<EmulatorProcess> printer;
    if (row.printer) {
        printer = StartPrinter("first", *row.printer, row.devices);
    }
    if (row.marker) {
        std::ofstream(currentDirectory.Path() / "Sales.txt") << "sales\n";
    }

    testing::internal::CaptureStderr();
    const std::vector<ShownBox> boxes = Press();
    const std::string saidOnTheTerminal = testing::internal::GetCapturedStderr();

    // The box keeps its text; why the press failed goes to standard error, in one line.
    const bool failed = row.message != 2024 && row.message != 2005;
    EXPECT_EQ(Occurrences(saidOnTheTerminal, "hlr7300-lut-update: "), failed ? 1u : 0u)
        << saidOnTheTerminal;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, LoadCatalogueText(row.message));
    EXPECT_EQ(boxes[0].caption, row.caption);
    EXPECT_EQ(boxes[0].style, row.style);
    EXPECT_TRUE(boxes[0].ownedByTheMainWindow);
    // The progress window is gone before "Success!" is shown; a failure of the transfer is
    // shown over it.
    EXPECT_EQ(boxes[0].progressWindowsShown, row.overProgress ? 1 : 0);
    EXPECT_EQ(dialog.GetDlgItemTextA(kBeforeFieldId), row.before);
    EXPECT_EQ(dialog.GetDlgItemTextA(kAfterFieldId), row.after);
    EXPECT_TRUE(Download()->isEnabled());
    EXPECT_TRUE(dialog.isEnabled());
    EXPECT_EQ(dialog.focusWidget(), Download());
    EXPECT_TRUE(dialog.findChildren<CProgressDlg*>().isEmpty());

    // The press is remembered, with what the window showed of it.
    const std::vector<QJsonObject> lines = HistoryEntriesUnder(currentDirectory.Path() / "state");
    const std::vector<QJsonObject> history = HistoryEventsOf(lines, "ended");
    ASSERT_EQ(history.size(), 1u);
    // A press that wrote had its start in the history before the first data frame.
    const bool transferred = row.overProgress || row.message == kMessageSuccess;
    EXPECT_EQ(lines.size(), transferred ? 2u : 1u);
    // The first data frame that did not go out wrote nothing.
    EXPECT_EQ(history[0]["written"].toBool(),
              transferred && std::string(row.name) != "DataFrameNotWritten")
        << row.name;
    EXPECT_EQ(history[0]["exit_status"].toInt(-1), RowOf(EndingOfMessage(row.message)).exitStatus);
    EXPECT_EQ(history[0]["detail"].toString().isEmpty(), !failed) << row.name;
    EXPECT_EQ(history[0]["program"].toString(), "hlr7300-lut-update");
    EXPECT_EQ(history[0]["command"].toString(), "update");
    EXPECT_EQ(history[0]["message_id"].toInt(), static_cast<int>(row.message));
    EXPECT_EQ(history[0]["outcome"].toString(), RowOf(EndingOfMessage(row.message)).name);
    // The name read before the transfer stays in the history, though the field empties on
    // a failure of the transfer.
    const std::string beforeRead = row.overProgress ? "SLTA7170" : row.before;
    EXPECT_EQ(history[0]["before"].toString().toStdString(), beforeRead);
    EXPECT_EQ(history[0]["before"].isNull(), beforeRead.empty());
    // After is the printer's only once it was read back after the transfer.
    const bool readBack = row.message == kMessageSuccess ||
                          std::string(row.name) == "VersionsUnchangedAfterTheTransfer";
    EXPECT_EQ(history[0]["after"].toString().toStdString(), readBack ? row.after : "");
    EXPECT_EQ(history[0]["after"].isNull(), !readBack);
    EXPECT_GE(history[0]["elapsed_ms"].toInteger(-1), 0);
    // The printer is named when it is the only one.
    EXPECT_EQ(history[0]["id"].toString().toStdString(), row.devices == 1 ? "virtual:first" : "")
        << row.name;

    if (printer) {
        Stop(printer);
    }
    std::error_code ignored;
    fs::remove(currentDirectory.Path() / "Sales.txt", ignored);
    std::unique_ptr<EmulatorProcess> fresh = StartPrinter("fresh", {}, 1);
    const std::vector<ShownBox> again = Press();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].caption, "Success!");
    EXPECT_EQ(dialog.GetDlgItemTextA(kBeforeFieldId), "SLTA7170");
    EXPECT_EQ(dialog.GetDlgItemTextA(kAfterFieldId), "SLTA7180");
    EXPECT_EQ(
        HistoryEventsOf(HistoryEntriesUnder(currentDirectory.Path() / "state"), "ended").size(),
        2u);

    const std::vector<std::string> held = VersionsHeldBy(*fresh);
    ASSERT_EQ(held.size(), 15u);
    for (std::size_t i = 0; i < 15; ++i) {
        if (i != 1 && i != 8) {
            EXPECT_EQ(held[i], kPackageNames[i]) << "segment " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DownloadAgainstTheEmulator, ::testing::ValuesIn(kRows),
                         named_rows::RowName{});

class DownloadAmongPrinters : public DownloadAgainstTheEmulator {
  protected:
    std::vector<QJsonObject> EndedLines() const {
        return HistoryEventsOf(HistoryEntriesUnder(currentDirectory.Path() / "state"), "ended");
    }
};

// Two printers attached, one held by another run: whichever is counted first, the box says to
// wait and not to power off (2026), never to leave only one connected (2001), which could
// have the user unplug the printer being written.
TEST_F(DownloadAmongPrinters, APrinterHeldByAnotherRunGivesTheAdviceToWaitInEitherOrder) {
    std::unique_ptr<EmulatorProcess> first = StartPrinter("p-0", {}, 1);
    std::unique_ptr<EmulatorProcess> second = StartPrinter("p-1", {}, 1);
    for (EmulatorProcess* held : {first.get(), second.get()}) {
        EmulatorProcess* free = held == first.get() ? second.get() : first.get();
        const std::string heldId = "virtual:" + held->DevicePath().filename().string();
        ForeignHold hold(held->DevicePath());
        ASSERT_TRUE(hold.Take());

        testing::internal::CaptureStderr();
        const std::vector<ShownBox> boxes = Press();
        const std::string saidOnTheTerminal = testing::internal::GetCapturedStderr();
        ASSERT_EQ(boxes.size(), 1u) << heldId;
        EXPECT_EQ(boxes[0].text, LoadCatalogueText(2026)) << heldId;
        EXPECT_EQ(boxes[0].caption, "Error");
        EXPECT_NE(saidOnTheTerminal.find("holds " + heldId + ", which may be in the middle of"),
                  std::string::npos)
            << saidOnTheTerminal;
        EXPECT_NE(saidOnTheTerminal.find("do not power off or disconnect any printer"),
                  std::string::npos)
            << saidOnTheTerminal;
        EXPECT_EQ(free->Output().find("request"), std::string::npos) << free->Output();

        const std::vector<QJsonObject> ended = EndedLines();
        ASSERT_FALSE(ended.empty());
        EXPECT_EQ(ended.back()["outcome"].toString(), "in-use") << heldId;
        EXPECT_EQ(ended.back()["message_id"].toInt(), 2026);
        EXPECT_TRUE(ended.back()["id"].isNull()) << "no printer was opened";
    }
}

// The count stops at a second printer that cannot be opened, and the press updates the first:
// its history names the printer it opened, though two are attached.
TEST_F(DownloadAmongPrinters, TheHistoryNamesThePrinterThePressOpened) {
    std::unique_ptr<EmulatorProcess> printer = StartPrinter("first", {}, 1);
    // Attached (its control channel answers), but without pipes to open.
    const fs::path broken = root.Root() / "second";
    fs::create_directory(broken);
    fs::permissions(broken, fs::perms::owner_all);
    fs::copy_file(printer->DevicePath() / "id", broken / "id");
    fs::create_hard_link(printer->DevicePath() / "control", broken / "control");

    const std::vector<ShownBox> boxes = Press();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Success!");
    const std::vector<QJsonObject> ended = EndedLines();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0]["id"].toString(), "virtual:first");
}

}  // namespace
