// What the start-up prepares for the first press: a progress window and a box of each icon,
// painted where the user never sees them, with nothing left behind that could get in the way
// of the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QWindow>
#include <set>
#include <string>
#include <vector>

#include "app/lut_update_app.h"
#include "platform/dialog.h"
#include "platform/win_app.h"
#include "res/control_ids.h"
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
