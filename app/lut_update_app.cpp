#include "app/lut_update_app.h"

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
    // Held for the rest of the process; the kernel releases it however the process ends.
    static const SingleInstanceGuard guard(kSingleInstanceName);
    if (guard.result() != SingleInstanceGuard::Result::Acquired) {
        return false;
    }
    AfxEnableControlContainer();

    if (usbLibrary.module == nullptr && !BindUsbLibraryOrWarn(usbLibrary, kUsbLibraryName)) {
        return false;
    }

    CLutUpdateDlg dialog;
    mainWindow = &dialog;
    dialog.DoModal();
    mainWindow = nullptr;
    return false;
}
