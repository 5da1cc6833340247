// The tool's main window in this process, bound to the device library of the build, with a
// Download button that a program can press as a user does. The box that ends a press is the
// real one, built and shown as the user gets it; the driver notes when it has been painted
// and then clicks its OK button. For the timing and soak programs, which run by hand.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/first_press_preparation.h"
#include "app/lut_update_app.h"
#include "platform/window/win_app.h"
#include "res/control_ids.h"
#include "ui/lut_update_dlg.h"
#include "usb/usb_library.h"

// The CPU time of this whole process (every thread of the tool), in milliseconds.
inline double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// One press as the user sees it: from the click until the box that ends it is on screen (or
// the time some other step took).
struct PressResult {
    std::string caption;  // "" when no box ended the press
    double wallMs = 0;
    double cpuMs = 0;
};

class PressDriver {
  public:
    // unprepared: without the start-up's preparation of the first press, to see what it saves.
    explicit PressDriver(bool unprepared = false) {
        // The emulator is the one built beside this program.
        std::error_code error;
        const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error) {
            setenv("LUT_TEST_BIN_DIR", self.parent_path().c_str(), 0);
        }
        app.mainWindow = &dialog;
        // What the program does between binding the library and running its window.
        ready = usbLibrary.Bind("Velqport.dll");
        if (ready && !unprepared) {
            preparing = std::make_unique<FirstPressPreparation>(dialog);
        }
        if (ready) {
            ready = dialog.Create(nullptr);
        }
        // The user sees the window before pressing: its first painting is not the press's,
        // nor is the preparation that follows it.
        if (ready) {
            ready = QTest::qWaitForWindowExposed(&dialog);
        }
        if (ready && preparing != nullptr) {
            const auto wallStart = std::chrono::steady_clock::now();
            const double cpuStart = ProcessCpuMs();
            ready = QTest::qWaitFor([this] { return preparing->Prepared(); }, 10000);
            preparation.cpuMs = ProcessCpuMs() - cpuStart;
            preparation.wallMs = std::chrono::duration<double, std::milli>(
                                     std::chrono::steady_clock::now() - wallStart)
                                     .count();
        }
    }

    bool Ready() const { return ready; }
    // From the window on the screen until the preparation was done (nothing when unprepared).
    const PressResult& Preparation() const { return preparation; }

    // Presses Download and answers the box that ends the press once it has been painted.
    PressResult Press() {
        // What the window had left to do since the last press (painting itself again,
        // letting go of the closed windows) it does while the user looks at it, not on the
        // click.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        PressResult result;
        BoxAnswerer answerer(result);
        qApp->installEventFilter(&answerer);
        answerer.wallStart = std::chrono::steady_clock::now();
        answerer.cpuStart = ProcessCpuMs();
        QTest::mouseClick(qobject_cast<QPushButton*>(dialog.GetDlgItem(kDownloadButtonId)),
                          Qt::LeftButton);
        qApp->removeEventFilter(&answerer);
        return result;
    }

  private:
    // Watches for the first message box to be painted; once that paint is done (the queued
    // call runs after it), takes the time and clicks OK as the user does. A box that is still
    // open after ten seconds is answered all the same, so that a run never hangs on one; its
    // time then shows it.
    class BoxAnswerer : public QObject {
      public:
        explicit BoxAnswerer(PressResult& result) : result(result) {
            giveUp.setSingleShot(true);
            QObject::connect(&giveUp, &QTimer::timeout, this, [this] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    Answer(box);
                }
            });
            giveUp.start(std::chrono::seconds(10));
        }

        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* box = qobject_cast<QMessageBox*>(watched);
            if (box != nullptr && event->type() == QEvent::Paint && !answering) {
                answering = true;
                QPointer<QMessageBox> shown(box);
                QMetaObject::invokeMethod(
                    this, [this, shown] { Answer(shown); }, Qt::QueuedConnection);
            }
            return false;
        }

        std::chrono::steady_clock::time_point wallStart;
        double cpuStart = 0;

      private:
        void Answer(const QPointer<QMessageBox>& box) {
            result.cpuMs = ProcessCpuMs() - cpuStart;
            result.wallMs = std::chrono::duration<double, std::milli>(
                                std::chrono::steady_clock::now() - wallStart)
                                .count();
            if (box.isNull()) {
                return;
            }
            result.caption = box->windowTitle().toStdString();
            if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                ok->click();
            }
        }

        PressResult& result;
        bool answering = false;
        QTimer giveUp;
    };

    CWinApp app;
    CLutUpdateDlg dialog;
    std::unique_ptr<FirstPressPreparation> preparing;
    bool ready = false;
    PressResult preparation;
};
