#include "app/first_press_preparation.h"

#include <QAbstractButton>
#include <QEvent>
#include <QTimer>

#include "app/lut_update_app.h"
#include "platform/window/dialog.h"
#include "res/control_ids.h"

FirstPressPreparation::FirstPressPreparation(CDialog& mainWindow) : mainWindow(mainWindow) {
    mainWindow.installEventFilter(this);
}

FirstPressPreparation::~FirstPressPreparation() {
    QObject::disconnect(pressWatch);
}

void FirstPressPreparation::PrepareNow() {
    if (prepared) {
        return;
    }
    prepared = true;
    QObject::disconnect(pressWatch);
    mainWindow.removeEventFilter(this);
    PrepareFirstPress();
}

bool FirstPressPreparation::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &mainWindow || prepared) {
        return false;
    }
    if (event->type() == QEvent::Show && !pressWatch) {
        // The controls exist once the window is shown. pressed comes before clicked, which
        // starts the press, however the button is pressed (mouse, keyboard, click()).
        if (auto* download =
                qobject_cast<QAbstractButton*>(mainWindow.GetDlgItem(kDownloadButtonId))) {
            pressWatch = connect(download, &QAbstractButton::pressed, this,
                                 &FirstPressPreparation::PrepareNow);
        }
    }
    if (event->type() == QEvent::Paint && !scheduled) {
        // Queued behind this painting and whatever else is waiting: the window is on the
        // screen before the preparation takes the thread.
        scheduled = true;
        QTimer::singleShot(0, this, &FirstPressPreparation::PrepareNow);
    }
    return false;
}
