// The main window as the user meets it: its template, its fields once it opens, the
// Download button, the keys that close it, and what it shows when each box of a press
// appears.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/dialog_template.h"
#include "platform/system/resources.h"
#include "platform/window/message_box.h"
#include "platform/window/win_app.h"
#include "res/control_ids.h"
#include "tests/support/history_entries.h"
#include "tests/support/manual_clock.h"
#include "tests/support/named_rows.h"
#include "tests/support/scoped_current_directory.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scripted_printer.h"
#include "ui/lut_update_dlg.h"
#include "ui/progress_dlg.h"
#include "update/run_endings.h"
#include "usb/port_diagnosis.h"

namespace {

std::vector<QString> VisibleLabelTexts(const QWidget& window) {
    std::vector<QString> texts;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&window)) {
            texts.push_back(label->text());
        }
    }
    return texts;
}

QPushButton* DownloadButton(const CLutUpdateDlg& dialog) {
    return qobject_cast<QPushButton*>(dialog.GetDlgItem(kDownloadButtonId));
}

// Runs the window modally and hands it to the test once its loop runs; the test ends the
// loop itself, or the safety timer does.
template <typename Action>
int RunModal(CLutUpdateDlg& dialog, Action action) {
    // A click on Download may report something; a box must never wait for a user here.
    ScopedMessageBoxHandler noBoxes([](const MessageBoxRequest&) { return IDOK_RESULT; });
    QTimer::singleShot(0, &dialog, [&] { action(); });
    QTimer::singleShot(5000, &dialog, [&] { dialog.EndDialog(-99); });
    return dialog.DoModal();
}

}  // namespace

TEST(MainWindow, OpensWithTheTemplatesTextsAndTheExpectedFirstName) {
    CLutUpdateDlg dialog;
    // What the window shows the first time it is painted: never a placeholder.
    std::vector<QString> shownFirst;
    bool downloadFocused = false;
    RunModal(dialog, [&] {
        shownFirst = VisibleLabelTexts(dialog);
        downloadFocused = dialog.focusWidget() == DownloadButton(dialog);
        dialog.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dialog.windowTitle(), "KORVANDELL HLR7300 LUT Update Tool");
    for (const char* text : {"Download Ver.1.00", "Before", "After", "LUT", ":", "SLTA7180"}) {
        EXPECT_NE(std::find(shownFirst.begin(), shownFirst.end(), QString(text)), shownFirst.end())
            << text;
    }
    for (const char* placeholder : {"123456", "789ABC"}) {
        EXPECT_EQ(std::find(shownFirst.begin(), shownFirst.end(), QString(placeholder)),
                  shownFirst.end())
            << placeholder;
    }
    EXPECT_EQ(dialog.GetDlgItemTextA(kBeforeFieldId), "");
    EXPECT_EQ(dialog.GetDlgItemTextA(kAfterFieldId), "SLTA7180");
    EXPECT_TRUE(downloadFocused);
    EXPECT_FALSE(dialog.windowIcon().isNull());
}

TEST(MainWindow, DownloadIsTheDefaultButtonAndTheOnlyTabStop) {
    CLutUpdateDlg dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    QPushButton* download = DownloadButton(dialog);
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(download->text(), "Download");
    EXPECT_TRUE(download->isDefault());
    for (const QWidget* child : dialog.findChildren<QWidget*>()) {
        const bool tabStop = child->focusPolicy() & Qt::TabFocus;
        EXPECT_EQ(tabStop, child == download) << child->metaObject()->className();
    }
}

TEST(MainWindow, EnterClicksDownloadAndLeavesTheWindowOpen) {
    CLutUpdateDlg dialog;
    int clicks = 0;
    bool openAfterEnter = false;
    const int result = RunModal(dialog, [&] {
        QObject::connect(DownloadButton(dialog), &QAbstractButton::clicked, [&] { ++clicks; });
        QTest::keyClick(&dialog, Qt::Key_Return);
        QTest::keyClick(&dialog, Qt::Key_Enter);
        openAfterEnter = dialog.isVisible();
        dialog.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(openAfterEnter);
    EXPECT_EQ(result, IDCANCEL);
}

struct CloseRow {
    const char* how;
    void (*close)(CLutUpdateDlg&);
};

class MainWindowClosing : public ::testing::TestWithParam<CloseRow> {};

TEST_P(MainWindowClosing, EndsTheModalLoopWithTheCancelCommand) {
    CLutUpdateDlg dialog;
    const int result = RunModal(dialog, [&] { GetParam().close(dialog); });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(dialog.isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, MainWindowClosing,
    ::testing::Values(CloseRow{"Escape",
                               [](CLutUpdateDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
                      CloseRow{"CloseBox", [](CLutUpdateDlg& d) { d.close(); }},
                      CloseRow{"AltF4",
                               [](CLutUpdateDlg& d) {
                                   // The window manager turns Alt+F4 into a close request.
                                   QCloseEvent event;
                                   QApplication::sendEvent(&d, &event);
                               }}),
    [](const auto& info) { return std::string(info.param.how); });

// While the progress window holds it disabled, the main window cannot be closed by the
// window manager's close request (its close box, Alt+F4); once that window has gone it can.
TEST(MainWindow, CannotBeClosedUnderTheProgressWindow) {
    CLutUpdateDlg dialog;
    bool openUnderProgress = false;
    bool progressStillOpen = false;
    const int result = RunModal(dialog, [&] {
        auto progress = std::make_unique<CProgressDlg>(1000);
        ASSERT_TRUE(progress->Create(&dialog));
        ASSERT_FALSE(dialog.isEnabled());
        dialog.windowHandle()->close();
        progress->SetPos(10);  // drains the queue, as during a transfer
        openUnderProgress = dialog.isVisible();
        progressStillOpen = progress->isVisible();
        progress.reset();
        dialog.windowHandle()->close();
    });
    EXPECT_TRUE(openUnderProgress);
    EXPECT_TRUE(progressStillOpen);
    EXPECT_EQ(result, IDCANCEL);
}

TEST(MainWindow, TemplateIsTheOneOfTheLayout) {
    const DialogTemplate* main = FindDialogTemplate(kMainTemplateId);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->width, 258);
    EXPECT_EQ(main->height, 83);
    EXPECT_NE(main->extendedStyle & WS_EX_APPWINDOW, 0u);
    ASSERT_EQ(main->controls.size(), 8u);
    const ControlTemplate& download = main->controls[7];
    EXPECT_EQ(download.id, kDownloadButtonId);
    EXPECT_EQ(download.style & (BS_DEFPUSHBUTTON | BS_MULTILINE | WS_TABSTOP),
              BS_DEFPUSHBUTTON | BS_MULTILINE | WS_TABSTOP);
    EXPECT_EQ(main->controls[5].id, kBeforeFieldId);
    EXPECT_EQ(main->controls[6].id, kAfterFieldId);
    EXPECT_NE(main->controls[5].style & SS_SUNKEN, 0u);
}

namespace {

// ---------------------------------------------------------------------------------------
// What the window shows at the moment each box of a press appears. Every press follows a
// successful one that left "SLTA7170" in Before, and reads "SLTA7160" itself, so a field
// that a press leaves stale until after its box shows there.

using namespace printer_bytes;
using namespace scripted_printer;
using named_rows::PrintTo;

constexpr UINT kWarning = 0x30;
constexpr UINT kInformation = 0x40;

std::vector<Bytes> OlderThisTimeThenPackage() {
    return {VersionReply({"SLTA7160"}), VersionReply(PackageNames())};
}

struct BoxMoment {
    const char* name;
    std::function<void(ScriptedUsb&, ManualClock&)> arrange;
    UINT message;
    const char* caption;
    UINT style;
    // The fields while the box is open, and Before once the press has ended.
    const char* before;
    const char* after;
    bool overProgress;
    const char* beforeAtEnd;
};

const BoxMoment kBoxMoments[] = {
    {"NoPrinter", [](ScriptedUsb& usb, ManualClock&) { usb.Attach(0); }, 2000, "Error", kWarning,
     "", "SLTA7180", false, ""},
    {"TwoPrinters",
     [](ScriptedUsb& usb, ManualClock&) {
         AttachReadyPrinter(usb);
         usb.Attach(2);
     },
     2001, "Error", kWarning, "", "SLTA7180", false, ""},
    {"StillBusy", [](ScriptedUsb& usb, ManualClock&) { AttachPrinter(usb, BusyReply()); }, 2008,
     "Error", kWarning, "", "SLTA7180", false, ""},
    {"Printing",
     [](ScriptedUsb& usb, ManualClock&) {
         AttachPrinter(usb, StatusReply({{16, 1}}));
     },
     2002, "Error", kWarning, "", "SLTA7180", false, ""},
    {"PrinterError",
     [](ScriptedUsb& usb, ManualClock&) {
         AttachPrinter(usb, StatusReply({{4, 1}}));
     },
     2003, "Error", kWarning, "", "SLTA7180", false, ""},
    {"MenuShown",
     [](ScriptedUsb& usb, ManualClock&) {
         AttachPrinter(usb, StatusReply({{17, 1}}));
     },
     2011, "Error", kWarning, "", "SLTA7180", false, ""},
    // Held by another update: the box says to wait, not to power the printer off and on.
    {"HeldByAnotherUpdate",
     [](ScriptedUsb& usb, ManualClock&) {
         AttachReadyPrinter(usb).allowOpen = [](Channel) { return false; };
         usb.failedOpenReason = static_cast<std::uint32_t>(PortReason::InUse);
     },
     2026, "Error", kWarning, "", "SLTA7180", false, ""},
    {"NoVersionReply", [](ScriptedUsb& usb, ManualClock&) { AttachReadyPrinter(usb, {}); }, 2004,
     "Error", kWarning, "", "SLTA7180", false, ""},
    {"AlreadyUpToDate",
     [](ScriptedUsb& usb, ManualClock&) {
         AttachReadyPrinter(usb, {VersionReply(PackageNames())});
     },
     2005, "Version Check", kInformation, "SLTA7180", "SLTA7180", false, "SLTA7180"},
    {"DataFrameNotWritten",
     [](ScriptedUsb& usb, ManualClock&) {
         OnNthFrame(AttachReadyPrinter(usb, OlderThisTimeThenPackage()), 1, IsDataFrame,
                    [](ScriptedDevice& printer) { printer.FailNextWrite(); });
     },
     2008, "Error", kWarning, "SLTA7160", "SLTA7180", true, ""},
    {"BudgetRunsOut",
     [](ScriptedUsb& usb, ManualClock& clock) {
         OnNthFrame(AttachReadyPrinter(usb, OlderThisTimeThenPackage()), 1, IsDataFrame,
                    [&clock](ScriptedDevice&) { clock.Advance(180001); });
     },
     2007, "Error", kWarning, "SLTA7160", "SLTA7180", true, ""},
    {"NoVerificationReply",
     [](ScriptedUsb& usb, ManualClock&) {
         OnNthFrame(AttachReadyPrinter(usb, OlderThisTimeThenPackage()), 2, IsVersionRequest,
                    [](ScriptedDevice& printer) { printer.replies.clear(); });
     },
     2004, "Error", kWarning, "SLTA7160", "SLTA7180", true, ""},
    {"VersionsUnchangedAfterTheTransfer",
     [](ScriptedUsb& usb, ManualClock&) { AttachReadyPrinter(usb, {VersionReply({"SLTA7160"})}); },
     2008, "Error", kWarning, "SLTA7160", "SLTA7160", true, ""},
    {"Success",
     [](ScriptedUsb& usb, ManualClock&) { AttachReadyPrinter(usb, OlderThisTimeThenPackage()); },
     2024, "Success!", kWarning, "SLTA7160", "SLTA7180", false, "SLTA7160"},
};

struct SeenBox {
    MessageBoxRequest request;
    std::string before;
    std::string after;
    bool progressOpen;
    bool downloadEnabled;
};

class MainWindowBoxes : public ::testing::TestWithParam<BoxMoment> {
  protected:
    void SetUp() override {
        environment.Set("XDG_STATE_HOME", StateHome().string());
        application.mainWindow = &dialog;
        ASSERT_TRUE(dialog.Create(nullptr));
    }

    std::filesystem::path StateHome() const { return currentDirectory.Path() / "state"; }

    // One press of Download on that library, with what the window showed at each box.
    std::vector<SeenBox> Press(ScriptedUsb& usb) {
        ScopedUsbLibrary installed{usb};
        std::vector<SeenBox> seen;
        ScopedMessageBoxHandler recorder([&](const MessageBoxRequest& request) {
            bool progressOpen = false;
            for (const CProgressDlg* progress : dialog.findChildren<CProgressDlg*>()) {
                progressOpen = progressOpen || progress->isVisible();
            }
            seen.push_back({request, dialog.GetDlgItemTextA(kBeforeFieldId),
                            dialog.GetDlgItemTextA(kAfterFieldId), progressOpen,
                            DownloadButton(dialog)->isEnabled()});
            return IDOK_RESULT;
        });
        QTest::mouseClick(DownloadButton(dialog), Qt::LeftButton);
        return seen;
    }

    ScopedCurrentDirectory currentDirectory;
    ScopedEnvironment environment;
    ManualClock clock{1000};
    ScopedClock clockInPlace{clock};
    CWinApp application;
    CLutUpdateDlg dialog;
};

// The press is in the history while its box is still open, timed up to the box: a run ended
// from the box is remembered, and the time the user takes to read it is not counted.
TEST_P(MainWindowBoxes, AreShownWithThePressAlreadyInTheHistory) {
    const BoxMoment& row = GetParam();
    ScriptedUsb usb;
    row.arrange(usb, clock);
    ScopedUsbLibrary installed{usb};

    const DWORD pressed = clock.Now();
    std::vector<QJsonObject> seenInTheBox;
    DWORD boxShownAfter = 0;
    ScopedMessageBoxHandler reader([&](const MessageBoxRequest&) {
        seenInTheBox = HistoryEntriesUnder(StateHome());
        boxShownAfter = clock.Now() - pressed;
        // The user reads the box for a minute.
        clock.Advance(60000);
        return IDOK_RESULT;
    });
    QTest::mouseClick(DownloadButton(dialog), Qt::LeftButton);

    const std::vector<QJsonObject> ends = HistoryEventsOf(seenInTheBox, "ended");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0]["message_id"].toInt(), static_cast<int>(row.message));
    EXPECT_EQ(ends[0]["elapsed_ms"].toInteger(-1), boxShownAfter);
    // What the printer held once its versions were read (the field empties on a failure of
    // the transfer all the same), else what the press leaves in Before.
    EXPECT_EQ(ends[0]["before"].toString().toStdString(),
              row.overProgress ? row.before : row.beforeAtEnd);
    EXPECT_EQ(ends[0]["exit_status"].toInt(-1), RowOf(EndingOfMessage(row.message)).exitStatus);
    // A press that reached the transfer has its start before it, of the same run.
    const std::vector<QJsonObject> starts = HistoryEventsOf(seenInTheBox, "started");
    const bool transferred = row.overProgress || row.message == kMessageSuccess;
    ASSERT_EQ(starts.size(), transferred ? 1u : 0u);
    EXPECT_EQ(seenInTheBox.size(), starts.size() + 1);
    if (transferred) {
        EXPECT_EQ(seenInTheBox[0], starts[0]);
        EXPECT_EQ(starts[0]["run"], ends[0]["run"]);
        EXPECT_FALSE(starts[0]["before"].toString().isEmpty());
    }
    EXPECT_EQ(HistoryEntriesUnder(StateHome()), seenInTheBox) << "one line per press";
}

TEST_P(MainWindowBoxes, ShowTheFieldsAsThePressHasJustSetThem) {
    const BoxMoment& row = GetParam();
    ScriptedUsb earlier;
    AttachReadyPrinter(earlier);
    ASSERT_EQ(Press(earlier).size(), 1u);
    ASSERT_EQ(dialog.GetDlgItemTextA(kBeforeFieldId), "SLTA7170");

    ScriptedUsb usb;
    row.arrange(usb, clock);
    const std::vector<SeenBox> seen = Press(usb);

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].request.text, LoadCatalogueText(row.message));
    EXPECT_EQ(seen[0].request.caption, row.caption);
    EXPECT_EQ(seen[0].request.style, row.style);
    EXPECT_EQ(seen[0].request.owner, &dialog);
    EXPECT_EQ(seen[0].before, row.before);
    EXPECT_EQ(seen[0].after, row.after);
    EXPECT_EQ(seen[0].progressOpen, row.overProgress);
    EXPECT_FALSE(seen[0].downloadEnabled) << "Download comes back only once the box is seen";

    EXPECT_EQ(dialog.GetDlgItemTextA(kBeforeFieldId), row.beforeAtEnd);
    EXPECT_EQ(dialog.GetDlgItemTextA(kAfterFieldId), row.after);
    EXPECT_TRUE(DownloadButton(dialog)->isEnabled());
    EXPECT_TRUE(dialog.findChildren<CProgressDlg*>().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(EveryEnding, MainWindowBoxes, ::testing::ValuesIn(kBoxMoments),
                         named_rows::RowName{});

}  // namespace
