#include "app/lut_update_app.h"

#include <memory>

#include "platform/message_box.h"
#include "platform/single_instance.h"
#include "ui/lut_update_dlg.h"
#include "usb/usb_library.h"

bool BindUsbLibraryOrWarn(UsbLibrary& binding, const char* libraryName) {
    if (binding.Bind(libraryName)) {
        return true;
    }
    MessageBoxA(nullptr, kLibraryNotFoundText, "Error", MB_ICONWARNING);
    return false;
}

bool CLutUpdateApp::InitInstance() {
    // Held until the process ends, when the kernel releases the lock.
    static std::unique_ptr<SingleInstanceGuard> guard;
    guard = std::make_unique<SingleInstanceGuard>(kSingleInstanceName);
    if (guard->result() != SingleInstanceGuard::Result::Acquired) {
        return false;
    }
    guard->KeepForProcessLifetime();

    if (usbLibrary.module == nullptr && !BindUsbLibraryOrWarn(usbLibrary, kUsbLibraryName)) {
        return false;
    }

    CLutUpdateDlg dialog;
    mainWindow = &dialog;
    dialog.DoModal();
    mainWindow = nullptr;
    return false;
}
