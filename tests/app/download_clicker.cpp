// Loaded into the real window program (LD_PRELOAD) by the process tests: once the program's
// application object exists, it presses Download as a user would, as soon as the main window
// shows the button enabled: once, or as many times as LUT_CLICKER_PRESSES says, closing the
// box of each press but the last. Nothing else of the program changes.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

namespace {

int PressesWanted() {
    const char* wanted = std::getenv("LUT_CLICKER_PRESSES");
    const int presses = wanted != nullptr ? std::atoi(wanted) : 1;
    return presses > 0 ? presses : 1;
}

QAbstractButton* EnabledDownload() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) {
            continue;
        }
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (button->text() == QStringLiteral("Download") && button->isVisible() &&
                button->isEnabled()) {
                return button;
            }
        }
    }
    return nullptr;
}

QMessageBox* VisibleBox() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(window); box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

void PressDownloadOnceShown() {
    const int wanted = PressesWanted();
    // Owned by the application object, and gone with it. A press runs inside the presser's
    // tick, and its box waits there: the boxes are closed from a timer of their own.
    auto* presser = new QTimer(QCoreApplication::instance());
    QObject::connect(presser, &QTimer::timeout, presser, [presser, wanted, pressed = 0]() mutable {
        if (QAbstractButton* download = EnabledDownload()) {
            if (++pressed == wanted) {
                presser->stop();
            }
            download->click();
        }
    });
    presser->start(20);
    if (wanted > 1) {
        auto* closer = new QTimer(QCoreApplication::instance());
        QObject::connect(closer, &QTimer::timeout, closer, [closer, wanted, closed = 0]() mutable {
            if (QMessageBox* box = VisibleBox()) {
                if (++closed == wanted - 1) {
                    closer->stop();
                }
                box->accept();
            }
        });
        closer->start(20);
    }
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(PressDownloadOnceShown)
