// The About box as the user reaches it from the main window: the commands and keys that
// open it, the ways that close it, and what it leaves behind.
#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <functional>
#include <string>
#include <vector>

#include "platform/system/resources.h"
#include "platform/window/win_app.h"
#include "res/built_in_resources.h"
#include "res/control_ids.h"
#include "tests/support/named_rows.h"
#include "tests/ui/about_ui_script.h"
#include "ui/about_dlg.h"
#include "ui/lut_update_dlg.h"

namespace {

using named_rows::PrintTo;

// What the test saw of the About box while it was up.
struct Sighting {
    // True only when the window's dynamic type is CAboutDlg; for another window okFocused stays
    // false as well, because the OK button is not looked up.
    bool isAboutBox = false;
    bool modal = false;
    QWidget* owner = nullptr;
    QString caption;
    bool okFocused = false;
    // Taken from the window's geometry, so it can be compared directly with the centre of the main
    // window's geometry.
    QPoint centre;
    std::vector<QString> texts;
};

// Has to be called while the box is up, from inside a UiScript step. Texts and states are copied,
// so the tests can check them after the box has closed; owner is a plain pointer, used only for
// comparison.
Sighting Look(QWidget& window) {
    Sighting seen;
    auto* about = qobject_cast<CAboutDlg*>(&window);
    seen.isAboutBox = about != nullptr;
    seen.modal = window.isModal();
    seen.owner = window.parentWidget();
    seen.caption = window.windowTitle();
    seen.centre = window.geometry().center();
    if (about != nullptr) {
        // focusWidget() gives the child that holds the focus within this window, whether or not
        // the window itself is the active one, so the check does not depend on window activation.
        seen.okFocused = about->focusWidget() == about->GetDlgItem(IDOK);
    }
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            seen.texts.push_back(label->text());
        }
    }
    return seen;
}

// The main window, registered with the application as start-up does.
class AboutBox : public ::testing::Test {
  protected:
    // The window is registered before Create, and a failed Create ends the test here, before its
    // body runs.
    void SetUp() override {
        app.mainWindow = &mainWindow;
        ASSERT_TRUE(mainWindow.Create(nullptr));
    }

    // Runs the command and closes the box it opens with close; true when a box opened.
    bool OpenAndClose(const std::function<void()>& command,
                      const std::function<void(QWidget&)>& close, Sighting* seen = nullptr) {
        // The step is queued before the command runs, because the box is handled from inside the
        // command's own event loop. If no box opens, the step is simply dropped with the script
        // and the result is false.
        UiScript script;
        script.When(UiScript::Kind::Modal, [&](QWidget& window) {
            // The look comes before close, which may hide the window or move its focus.
            if (seen != nullptr) {
                *seen = Look(window);
            }
            close(window);
        });
        command();
        // UiScript's deadline, 5000 ms by default, closes a box that stays up, so a failed close
        // is reported here instead of hanging the program.
        EXPECT_FALSE(script.timedOut) << "the box did not close";
        return script.stepsRun == 1;
    }

    static void PressEscape(QWidget& window) { QTest::keyClick(&window, Qt::Key_Escape); }

    CWinApp app;
    // Declared after app, so it is destroyed first, while the application object it is registered
    // with still exists.
    CLutUpdateDlg mainWindow;
};

struct CloseRow {
    const char* name;
    std::function<void(QWidget&)> close;
};

struct CommandRow {
    const char* name;
    UINT id;
    bool opensAbout;
};

}  // namespace

class AboutBoxClose : public AboutBox, public ::testing::WithParamInterface<CloseRow> {};

TEST_P(AboutBoxClose, OpensModallyOverTheMainWindowAndCloses) {
    // Both fields are read before the box opens and compared again after it closes. The second
    // must have text, or an emptied field would go unnoticed.
    const std::string before = mainWindow.GetDlgItemTextA(kBeforeFieldId);
    const std::string after = mainWindow.GetDlgItemTextA(kAfterFieldId);
    ASSERT_FALSE(after.empty());
    Sighting seen;
    ASSERT_TRUE(OpenAndClose([&] { mainWindow.OnSysCommand(kAboutCommandId, 0); }, GetParam().close,
                             &seen));
    EXPECT_TRUE(seen.isAboutBox);
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.owner, &mainWindow);
    EXPECT_EQ(seen.caption, "About");
    EXPECT_TRUE(seen.okFocused);
    // Centring in whole pixels can be off by one in each direction: 1 across plus 1 down gives the
    // allowed 2.
    EXPECT_LE((seen.centre - mainWindow.geometry().center()).manhattanLength(), 2);
    // The whole text must be in a single label, line break included; the two lines in separate
    // labels would not match.
    EXPECT_NE(std::find(seen.texts.begin(), seen.texts.end(),
                        "KORVANDELL HLR7300 LUT Update Tool\nVersion 1.00"),
              seen.texts.end());
    // The main window is as it was, and takes input again.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(mainWindow.isVisible());
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_EQ(mainWindow.GetDlgItemTextA(kBeforeFieldId), before);
    EXPECT_EQ(mainWindow.GetDlgItemTextA(kAfterFieldId), after);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, AboutBoxClose,
    ::testing::Values(
        CloseRow{"OkButton",
                 [](QWidget& window) {
                     // A failed ASSERT leaves only this lambda. The box then stays up until the
                     // script's deadline closes it, and the test reports that too.
                     auto* about = qobject_cast<CAboutDlg*>(&window);
                     ASSERT_NE(about, nullptr);
                     auto* ok = qobject_cast<QPushButton*>(about->GetDlgItem(IDOK));
                     ASSERT_NE(ok, nullptr);
                     EXPECT_EQ(ok->text(), "OK");
                     QTest::mouseClick(ok, Qt::LeftButton);
                 }},
        CloseRow{"Enter",
                 [](QWidget& window) {
                     // The key goes to the focused child, as from a keyboard, and to the window
                     // itself only when no child has the focus.
                     QWidget* focus = window.focusWidget();
                     QTest::keyClick(focus != nullptr ? focus : &window, Qt::Key_Return);
                 }},
        CloseRow{"Escape", [](QWidget& window) { QTest::keyClick(&window, Qt::Key_Escape); }},
        CloseRow{"CloseBox", [](QWidget& window) { window.windowHandle()->close(); }}),
    named_rows::RowName{});

TEST_F(AboutBox, OpensAgainAndAgain) {
    // Each round uses the same main window with a new script, so anything a closed box leaves
    // behind that blocks the next one shows up with its round number.
    for (int time = 1; time <= 3; ++time) {
        EXPECT_TRUE(OpenAndClose([&] { mainWindow.OnSysCommand(kAboutCommandId, 0); }, PressEscape))
            << "time " << time;
    }
    EXPECT_TRUE(mainWindow.isEnabled());
}

class AboutBoxCommand : public AboutBox, public ::testing::WithParamInterface<CommandRow> {};

TEST_P(AboutBoxCommand, OpensForItsCommandWhateverTheLowFourBits) {
    // The rows expect what masking with 0xFFF0 gives: 0x1F and 0x10010 both become 0x10 and open
    // the box, while 0x20 stays 0x20 and does not.
    const bool opened =
        OpenAndClose([&] { mainWindow.OnSysCommand(GetParam().id, 0); }, PressEscape);
    EXPECT_EQ(opened, GetParam().opensAbout);
    EXPECT_TRUE(mainWindow.isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AboutBoxCommand,
    ::testing::Values(CommandRow{"About", 0x10, true}, CommandRow{"AboutWithLowBits", 0x1F, true},
                      CommandRow{"AboutWithBitsAbove16", 0x10010, true},
                      CommandRow{"Zero", 0x00, false}, CommandRow{"NextCommand", 0x20, false},
                      CommandRow{"Move", 0xF010, false}, CommandRow{"Minimise", 0xF020, false}),
    named_rows::RowName{});

TEST_F(AboutBox, TheCloseCommandClosesTheMainWindowAsInAnyDialog) {
    mainWindow.OnSysCommand(0xF060, 0);
    EXPECT_FALSE(mainWindow.isVisible());
    EXPECT_EQ(mainWindow.result(), IDCANCEL);
}

TEST_F(AboutBox, F1OpensIt) {
    QWidget* focus = mainWindow.focusWidget();
    // The key is sent to the focused button, not to the window, so F1 has to work from where the
    // user's focus is at the start.
    ASSERT_EQ(focus, mainWindow.GetDlgItem(kDownloadButtonId));
    EXPECT_TRUE(OpenAndClose([&] { QTest::keyClick(focus, Qt::Key_F1); }, PressEscape));
    // With a modifier it is some other key.
    EXPECT_FALSE(
        OpenAndClose([&] { QTest::keyClick(focus, Qt::Key_F1, Qt::ShiftModifier); }, PressEscape));
}

namespace {

// A right click on the main window's Download button, through the window system, as the
// user gives it; the button leaves the context menu to its window.
void RightClick(CLutUpdateDlg& window) {
    // The centre of geometry() is relative to the button's parent, so it is the right point in the
    // window only while the button is a direct child of it.
    const QWidget* download = window.GetDlgItem(kDownloadButtonId);
    ASSERT_NE(download, nullptr);
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, Qt::NoModifier,
                      download->geometry().center());
}

// Separators become "-", so one list comparison checks texts, order and separators together;
// mnemonic ampersands are kept.
std::vector<QString> ActionTexts(const QWidget& menu) {
    std::vector<QString> texts;
    for (const QAction* action : menu.actions()) {
        texts.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

}  // namespace

TEST_F(AboutBox, TheContextMenuEndsWithASeparatorAndAboutWhichOpensIt) {
    std::vector<QString> items;
    Sighting seen;
    UiScript script;
    script.When(UiScript::Kind::Popup, [&](QWidget& menu) {
        items = ActionTexts(menu);
        // The mnemonic letter chooses the item.
        QTest::keyClick(&menu, Qt::Key_A);
    });
    // Steps run in the order they were queued, so this one is considered only after the popup
    // step. A count of 2 shows that the menu and then the box came up.
    script.When(UiScript::Kind::Modal, [&](QWidget& window) {
        seen = Look(window);
        PressEscape(window);
    });
    RightClick(mainWindow);
    EXPECT_FALSE(script.timedOut);
    EXPECT_EQ(script.stepsRun, 2);
    EXPECT_EQ(items, (std::vector<QString>{"-", "&About..."}));
    EXPECT_TRUE(seen.isAboutBox);
    EXPECT_EQ(seen.owner, &mainWindow);
    EXPECT_TRUE(mainWindow.isEnabled());
}

TEST_F(AboutBox, ClosingTheContextMenuRunsNoCommand) {
    UiScript script;
    script.When(UiScript::Kind::Popup, [](QWidget& menu) { PressEscape(menu); });
    // This step is expected not to run. Should a box open after all, it closes it and the count
    // becomes 2.
    script.When(UiScript::Kind::Modal, PressEscape);
    RightClick(mainWindow);
    EXPECT_FALSE(script.timedOut);
    EXPECT_EQ(script.stepsRun, 1);
    EXPECT_TRUE(mainWindow.isVisible());
}

TEST(AboutCommandWithoutItsText, GivesNoMenuItem) {
    // This test does without the fixture, whose SetUp would create the main window before the text
    // could be taken away.
    std::vector<CatalogueText> texts;
    for (const CatalogueText& text : BuiltInResources().texts) {
        if (text.id != 101) {
            texts.push_back(text);
        }
    }
    ProgramResources withoutAbout = BuiltInResources();
    withoutAbout.texts = texts;
    // Put in place before the window is created. Being declared after texts and withoutAbout, it
    // is also destroyed before them.
    ScopedResources resources(withoutAbout);

    CWinApp app;
    CLutUpdateDlg mainWindow;
    app.mainWindow = &mainWindow;
    ASSERT_TRUE(mainWindow.Create(nullptr));
    UiScript script;
    // Closes a menu that should not appear, so that the count of steps reveals it without waiting
    // for the deadline.
    script.When(UiScript::Kind::Popup, [](QWidget& menu) { menu.close(); });
    RightClick(mainWindow);
    EXPECT_FALSE(script.timedOut);
    EXPECT_EQ(script.stepsRun, 0);
    // Also catches a menu that was shown without running a loop, which the script's timer would
    // have had no chance to see.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}
