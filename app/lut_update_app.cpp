#include "app/lut_update_app.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/desktop_id.h"
#include "app/first_press_preparation.h"
#include "app/program_stops.h"
#include "platform/system/non_blocking_writer.h"
#include "platform/system/single_instance.h"
#include "platform/window/message_box.h"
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

void RunMainWindow(CWinApp& app, CLutUpdateDlg& dialog) {
    FirstPressPreparation preparation(dialog);
    app.mainWindow = &dialog;
    dialog.DoModal();
    app.mainWindow = nullptr;
}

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
    if (stops != nullptr && stops->Watching()) {
        dialog.TakeStopSignals();
        stops->Route([&dialog](int signalNumber) { dialog.TakeStop(signalNumber); });
    }
    RunMainWindow(*this, dialog);
    if (stops != nullptr) {
        // Before the window goes: once this returns, nothing hands it a stop any more.
        stops->Route(nullptr);
    }
    return false;
}
