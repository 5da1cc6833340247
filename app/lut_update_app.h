// The application object of the LUT update tool.
#pragma once

#include "platform/win_app.h"
#include "usb/usb_library.h"

// The name that keeps a second copy from running (without the word LUT of the title).
inline constexpr const char* kSingleInstanceName = "KORVANDELL HLR7300 Update Tool";

// Binds the device library of that name into the binding; when it cannot be loaded or lacks
// an entry point, says so in a message box with no owner and returns false.
bool BindUsbLibraryOrWarn(UsbLibrary& binding, const char* libraryName);

// Prepares what a press shows on its way (the progress window, the message boxes), so that the
// first press takes no longer than the later ones. The start-up has it done once the main
// window is on the screen (FirstPressPreparation).
void PrepareFirstPress();

class CLutUpdateApp : public CWinApp {
  public:
    CLutUpdateApp() = default;
    ~CLutUpdateApp() override = default;

    // Refuses a second instance, binds the USB library and runs the main window. Always
    // false: when the window closes the application ends.
    bool InitInstance() override;
};
