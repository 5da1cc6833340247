#include "app/lut_update_app.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/desktop_id.h"
#include "app/first_press_preparation.h"
#include "platform/message_box.h"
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
    std::fprintf(stderr, "hlr7300-lut-update: %s\nhlr7300-lut-update: %s\n", kLibraryNotFoundText,
                 DescribeLibraryFailure(binding, libraryName).c_str());
    std::fflush(stderr);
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
        std::fprintf(stderr, "hlr7300-lut-update: cannot make sure that only one copy runs: %s\n",
                     guard.failure().c_str());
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
    FirstPressPreparation preparation(dialog);
    mainWindow = &dialog;
    dialog.DoModal();
    mainWindow = nullptr;
    return false;
}
