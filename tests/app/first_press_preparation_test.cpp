// What the start-up prepares for the first press: a progress window and a box of each icon,
// painted where the user never sees them, with nothing left behind that could get in the way
// of the main window; and when: once the main window has been painted, or as a press begins
// if one comes first.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <set>
#include <string>
#include <vector>

#include "app/first_press_preparation.h"
#include "app/lut_update_app.h"
#include "platform/system/dialog_template.h"
#include "platform/window/dialog.h"
#include "platform/window/message_box.h"
#include "platform/window/win_app.h"
#include "res/control_ids.h"
#include "tests/support/scoped_current_directory.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scripted_usb.h"
#include "ui/lut_update_dlg.h"
#include "ui/progress_dlg.h"

namespace {

// While installed on the application: every native window shown (which is what reaches the
// screen), and what was painted.
class PaintWatcher : public QObject {
  public:
    std::vector<std::string> shownOnScreen;
    std::set<QMessageBox::Icon> boxIconsPainted;
    bool progressBarPainted = false;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<QWindow*>(watched) != nullptr) {
            shownOnScreen.push_back(watched->objectName().toStdString());
        }
        if (event->type() == QEvent::Paint) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                boxIconsPainted.insert(box->icon());
            }
            auto* bar = qobject_cast<QProgressBar*>(watched);
            if (bar != nullptr && qobject_cast<CProgressDlg*>(bar->window()) != nullptr) {
                progressBarPainted = true;
            }
        }
        return false;
    }
};

}  // namespace

TEST(FirstPressPreparation, PaintsAProgressWindowAndEachBoxWithoutShowingOrKeepingThem) {
    CWinApp app;
    CDialog mainWindow{kMainTemplateId};
    app.mainWindow = &mainWindow;
    ASSERT_TRUE(mainWindow.Create(nullptr));
    const auto topLevelBefore = QApplication::topLevelWidgets().size();

    PaintWatcher watcher;
    qApp->installEventFilter(&watcher);
    PrepareFirstPress();
    // Whatever the preparation left queued runs now, still watched.
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&watcher);

    EXPECT_TRUE(watcher.progressBarPainted);
    EXPECT_EQ(watcher.boxIconsPainted,
              (std::set<QMessageBox::Icon>{QMessageBox::Warning, QMessageBox::Information}));
    EXPECT_TRUE(watcher.shownOnScreen.empty())
        << watcher.shownOnScreen.size() << " window(s) reached the screen";
    EXPECT_EQ(QApplication::topLevelWidgets().size(), topLevelBefore);
    // A modal box left registered would keep the user's input from the main window.
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(&mainWindow));
}

namespace {

// Whether the preparation had run when the window was first painted on the screen.
class FirstPaintWatcher : public QObject {
  public:
    FirstPaintWatcher(QWidget& window, const FirstPressPreparation& preparation)
        : window(window), preparation(preparation) {}

    bool painted = false;
    bool preparedBeforePainting = false;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window && event->type() == QEvent::Paint && !painted) {
            painted = true;
            preparedBeforePainting = preparation.Prepared();
        }
        return false;
    }

  private:
    QWidget& window;
    const FirstPressPreparation& preparation;
};

}  // namespace

TEST(FirstPressPreparation, RunsOnceTheMainWindowHasBeenPaintedNotBeforeItIsShown) {
    CWinApp app;
    CDialog mainWindow{kMainTemplateId};
    app.mainWindow = &mainWindow;
    FirstPressPreparation preparation(mainWindow);
    FirstPaintWatcher firstPaint(mainWindow, preparation);
    PaintWatcher watcher;
    qApp->installEventFilter(&firstPaint);
    qApp->installEventFilter(&watcher);

    ASSERT_TRUE(mainWindow.Create(nullptr));
    EXPECT_FALSE(preparation.Prepared()) << "prepared as the window was shown";
    EXPECT_TRUE(QTest::qWaitFor([&] { return preparation.Prepared(); }, 10000));
    qApp->removeEventFilter(&watcher);
    qApp->removeEventFilter(&firstPaint);

    EXPECT_TRUE(firstPaint.painted);
    EXPECT_FALSE(firstPaint.preparedBeforePainting);
    EXPECT_TRUE(watcher.progressBarPainted);
    EXPECT_EQ(watcher.boxIconsPainted.size(), 2u);
    // The main window alone reached the screen.
    EXPECT_EQ(watcher.shownOnScreen.size(), 1u);
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(&mainWindow));
}

TEST(FirstPressPreparation, APressBeforeTheIdleMomentHasItDoneFirstAndOnlyThen) {
    CWinApp app;
    CDialog mainWindow{kMainTemplateId};
    app.mainWindow = &mainWindow;
    FirstPressPreparation preparation(mainWindow);
    ASSERT_TRUE(mainWindow.Create(nullptr));
    auto* download = qobject_cast<QAbstractButton*>(mainWindow.GetDlgItem(kDownloadButtonId));
    ASSERT_NE(download, nullptr);
    std::vector<bool> preparedAtPress;
    QObject::connect(download, &QAbstractButton::clicked,
                     [&] { preparedAtPress.push_back(preparation.Prepared()); });

    // Before any event has been handled: the window has not been painted yet.
    download->click();
    EXPECT_EQ(preparedAtPress, std::vector<bool>{true});

    // The moment it would have run at comes and goes without a second preparation.
    PaintWatcher watcher;
    qApp->installEventFilter(&watcher);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    mainWindow.repaint();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&watcher);
    EXPECT_FALSE(watcher.progressBarPainted);
    EXPECT_TRUE(watcher.boxIconsPainted.empty());
    download->click();
    EXPECT_EQ(preparedAtPress, (std::vector<bool>{true, true}));
}

namespace {

// Presses Download the moment the window is shown, before it has been painted: before the
// idle moment at which the preparation would otherwise run.
class PressAtShow : public QObject {
  public:
    explicit PressAtShow(CLutUpdateDlg& window) : window(window) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window && event->type() == QEvent::Show && !pressed) {
            pressed = true;
            if (auto* download =
                    qobject_cast<QAbstractButton*>(window.GetDlgItem(kDownloadButtonId))) {
                download->click();
            }
            QTimer::singleShot(0, &window, [this] { window.EndDialog(IDCANCEL); });
        }
        return false;
    }

  private:
    CLutUpdateDlg& window;
    bool pressed = false;
};

}  // namespace

// The real main window run as the program runs it: its own handler of Download is connected
// before the preparation watches the button, and still the first press finds the preparation
// done by the time it shows its first box.
TEST(FirstPressPreparation, TheProgramsFirstPressIsPreparedBeforeItsHandlerRuns) {
    ScopedCurrentDirectory scratch;
    ScopedEnvironment environment;
    environment.Set("XDG_STATE_HOME", (scratch.Path() / "state").string());
    // No printer: the press ends with its first box.
    ScriptedUsb usb;
    ScopedUsbLibrary installed{usb};
    CWinApp app;
    CLutUpdateDlg dialog;
    PaintWatcher watcher;
    std::vector<bool> preparedAtBox;
    ScopedMessageBoxHandler boxes([&](const MessageBoxRequest&) {
        preparedAtBox.push_back(watcher.progressBarPainted);
        return IDOK_RESULT;
    });
    PressAtShow press(dialog);
    // Before the program's own filter: that one, installed later, sees the Show first.
    dialog.installEventFilter(&press);
    qApp->installEventFilter(&watcher);
    QTimer::singleShot(10000, &dialog, [&] { dialog.EndDialog(-99); });
    RunMainWindow(app, dialog);
    qApp->removeEventFilter(&watcher);

    EXPECT_EQ(preparedAtBox, std::vector<bool>{true});
}
