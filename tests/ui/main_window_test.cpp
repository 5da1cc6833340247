// The main window as the user meets it: its template, its fields once it opens, the
// Download button and the keys that close it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <memory>
#include <vector>

#include "platform/dialog_template.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "tests/support/manual_clock.h"
#include "tests/update/scripted_printer.h"
#include "ui/control_ids.h"
#include "ui/lut_update_dlg.h"
#include "ui/progress_dlg.h"
#include "update/update_outcomes.h"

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
    EXPECT_EQ(dialog.afterVersion, "SLTA7180");
    EXPECT_TRUE(dialog.beforeVersion.empty());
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

// The window shows each ending of a press as the table of outcomes, which the console program
// also reads, has it: the same text, caption and style.
TEST(MainWindow, DownloadShowsEachEndingWithTheCaptionAndStyleOfTheOutcomeTable) {
    const struct {
        UINT message;
        void (*arrange)(ScriptedUsb&);
    } presses[] = {
        {kMessageNoPrinter, [](ScriptedUsb& usb) { usb.Attach(0); }},
        {kMessageAlreadyUpToDate,
         [](ScriptedUsb& usb) {
             scripted_printer::AttachReadyPrinter(
                 usb, {printer_bytes::VersionReply(scripted_printer::PackageNames())});
         }},
        {kMessageSuccess, [](ScriptedUsb& usb) { scripted_printer::AttachReadyPrinter(usb); }},
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.message);
        ScriptedUsb usb;
        ScopedUsbLibrary installed{usb};
        press.arrange(usb);
        ManualClock clock(1000);
        ScopedClock clockInPlace(clock);
        std::vector<MessageBoxRequest> shown;
        CLutUpdateDlg dialog;
        RunModal(dialog, [&] {
            ScopedMessageBoxHandler recorder([&](const MessageBoxRequest& request) {
                shown.push_back(request);
                return IDOK_RESULT;
            });
            dialog.OnDownload();
            dialog.EndDialog(IDCANCEL);
        });
        const UpdateOutcome* outcome = FindUpdateOutcome(press.message);
        ASSERT_NE(outcome, nullptr);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, LoadCatalogueText(press.message));
        EXPECT_EQ(shown[0].caption, outcome->caption);
        EXPECT_EQ(shown[0].style, outcome->style);
        EXPECT_EQ(shown[0].owner, &dialog);
    }
}
