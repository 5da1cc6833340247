// Shows the three windows as the user sees them, one after another, and saves what the
// screen shows of each as a PNG: the main window, the progress window over it, and the
// About box over it. For a real display (an X server such as Xvfb), not the offscreen
// platform, whose pixels no one sees.
//
//   ui_screenshots OUTPUT_DIR
//
// Writes OUTPUT_DIR/main-window.png, progress-window.png and about-box.png.
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "platform/system/dialog_template.h"
#include "platform/system/resources.h"
#include "platform/window/win_app.h"
#include "res/built_in_resources.h"
#include "ui/about_dlg.h"
#include "ui/lut_update_dlg.h"
#include "ui/progress_dlg.h"

namespace {

constexpr UINT kUpgradeTitle = 1000;
constexpr UINT kUpdatingMessage = 2025;
constexpr int kMargin = 16;

// Lets the window system map and paint what was shown.
bool Settle(QWidget& window) {
    const bool exposed = QTest::qWaitForWindowExposed(&window, 5000);
    QTest::qWait(300);
    return exposed;
}

// The part of the screen that holds every window shown, with a margin around it.
bool SaveScreen(const QDir& directory, const char* name) {
    QRect shown;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            shown |= window->frameGeometry();
        }
    }
    const QRect area = shown.adjusted(-kMargin, -kMargin, kMargin, kMargin);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(),
                                                                      area.width(), area.height());
    const QString path = directory.filePath(QString::fromUtf8(name));
    if (shot.isNull() || !shot.save(path, "PNG")) {
        std::fprintf(stderr, "ui_screenshots: cannot save %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argc > 0 ? argv[0] : "ui_screenshots");
        return 2;
    }
    UseProgramResources(BuiltInResources());
    QApplication application(argc, argv);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr, "ui_screenshots: needs a real display, not the offscreen platform\n");
        return 2;
    }
    const QDir directory(QString::fromLocal8Bit(argv[1]));
    if (!directory.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "ui_screenshots: cannot create %s\n", argv[1]);
        return 1;
    }

    CWinApp app;
    CLutUpdateDlg mainWindow;
    app.mainWindow = &mainWindow;
    if (!mainWindow.Create(nullptr) || !Settle(mainWindow)) {
        std::fprintf(stderr, "ui_screenshots: the main window did not show\n");
        return 1;
    }
    bool saved = SaveScreen(directory, "main-window.png");

    {
        // The progress window as a transfer shows it, part way through.
        CProgressDlg progress(kUpgradeTitle);
        if (progress.Create() && Settle(progress)) {
            progress.SetRange(0, 100);
            progress.SetMessage(kUpdatingMessage);
            progress.SetPos(42);
            Settle(progress);
            saved = SaveScreen(directory, "progress-window.png") && saved;
        } else {
            std::fprintf(stderr, "ui_screenshots: the progress window did not show\n");
            saved = false;
        }
    }
    Settle(mainWindow);

    // The About box runs its own loop: photographed and closed from inside it, or closed
    // by the deadline if it never shows.
    bool aboutSeen = false;
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
        if (about == nullptr) {
            return;
        }
        aboutSeen = true;
        Settle(*about);
        saved = SaveScreen(directory, "about-box.png") && saved;
        about->EndDialog(IDOK);
    });
    QTimer::singleShot(10000, [] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            modal->done(-1);
        }
    });
    mainWindow.OnSysCommand(kAboutCommandId, 0);
    if (!aboutSeen) {
        std::fprintf(stderr, "ui_screenshots: the About box did not show\n");
        saved = false;
    }
    return saved ? 0 : 1;
}
