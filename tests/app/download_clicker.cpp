// Loaded into the real window program (LD_PRELOAD) by the process tests: once the program's
// application object exists, it presses Download once, as a user would, as soon as the main
// window shows the button enabled. Nothing else of the program changes.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

namespace {

void PressDownloadOnceShown() {
    // Owned by the application object, and gone with it.
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible()) {
                continue;
            }
            for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
                if (button->text() == QStringLiteral("Download") && button->isVisible() &&
                    button->isEnabled()) {
                    timer->stop();
                    button->click();
                    return;
                }
            }
        }
    });
    timer->start(20);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(PressDownloadOnceShown)
