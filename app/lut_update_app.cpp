#include "app/lut_update_app.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/desktop_id.h"
#include "app/first_press_preparation.h"
#include "platform/interruption.h"
#include "platform/message_box.h"
#include "platform/non_blocking_writer.h"
#include "platform/signal_watcher.h"
#include "platform/single_instance.h"
#include "ui/lut_update_dlg.h"
#include "ui/progress_dlg.h"
#include "usb/library_failure.h"
#include "usb/usb_library.h"

bool BindUsbLibraryOrWarn(UsbLibrary& binding, const char* libraryName) {
    if (binding.Bind(libraryName)) {
        return true;
    }
    // On the terminal before the box, which waits for the user: where the library was looked
    // for, and why it was refused.
    WriteErrorLine(std::string("hlr7300-lut-update: ") + kLibraryNotFoundText);
    WriteErrorLine("hlr7300-lut-update: " + DescribeLibraryFailure(binding, libraryName));
    MessageBoxA(nullptr, kLibraryNotFoundText, "Error", MB_ICONWARNING);
    return false;
}

void PrepareFirstPress() {
    CProgressDlg::PrepareFirstShow();
    PrepareMessageBoxes();
}

namespace {

// Without a runtime directory the window system complains of it on every start, though it
// then does without. While it comes up it is lent the private directory of our locks; the
// variable is put back at once, because the device library reads it too.
class LentRuntimeDirectory {
  public:
    explicit LentRuntimeDirectory(const std::string& directory) {
        const char* current = std::getenv("XDG_RUNTIME_DIR");
        lent = (current == nullptr || *current == '\0') && !directory.empty() &&
               setenv("XDG_RUNTIME_DIR", directory.c_str(), 1) == 0;
    }
    ~LentRuntimeDirectory() {
        if (lent) {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }
    LentRuntimeDirectory(const LentRuntimeDirectory&) = delete;
    LentRuntimeDirectory& operator=(const LentRuntimeDirectory&) = delete;

  private:
    bool lent = false;
};

}  // namespace

bool CLutUpdateApp::InitInstance() {
    // Held for the rest of the process: the kernel releases it however the process ends, and
    // a normal end removes its file.
    static const SingleInstanceGuard guard(kSingleInstanceName);
    if (guard.result() == SingleInstanceGuard::Result::Failed) {
        WriteErrorLine("hlr7300-lut-update: cannot make sure that only one copy runs: " +
                       guard.failure());
        exitStatus = kExitLockRefused;
    }
    if (guard.result() != SingleInstanceGuard::Result::Acquired) {
        return false;
    }
    {
        const LentRuntimeDirectory runtime(
            std::filesystem::path(guard.lockPath()).parent_path().string());
        AfxEnableControlContainer();
    }
    // The window's launcher is found by the desktop id, not by the program's name.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopId));

    if (usbLibrary.module == nullptr && !BindUsbLibraryOrWarn(usbLibrary, kUsbLibraryName)) {
        return false;
    }

    CLutUpdateDlg dialog;
    std::optional<SignalWatcher> watcher;
    if (stopSignals != nullptr) {
        dialog.UseWritingDecision(&writing);
        // On the watcher's thread: no Qt call but the posting of an event to the window.
        watcher.emplace(*stopSignals, [this, &dialog](int signalNumber) {
            if (writing.Stop(signalNumber)) {
                // Nothing written to the printer: the program ends at once, wherever it
                // stands, and the connection to the printer closes with it.
                std::_Exit(128 + signalNumber);
            }
            QMetaObject::invokeMethod(
                &dialog, [&dialog] { dialog.OnStopHeld(); }, Qt::QueuedConnection);
        });
    }
    FirstPressPreparation preparation(dialog);
    mainWindow = &dialog;
    dialog.DoModal();
    mainWindow = nullptr;
    // Stopped before the window goes: its thread may post to it until then.
    watcher.reset();
    return false;
}
