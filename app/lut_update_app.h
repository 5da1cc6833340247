// The application object of the LUT update tool.
#pragma once

#include "platform/window/win_app.h"
#include "usb/usb_library.h"

class CLutUpdateDlg;
class ProgramStops;

// The name that keeps a second copy from running (without the word LUT of the title).
inline constexpr const char* kSingleInstanceName = "KORVANDELL HLR7300 Update Tool";

// The status of a window program that cannot make its single-instance lock (EX_OSERR): it
// cannot make sure that it is the only copy, and ends without showing its window. A second
// copy that finds the first one running ends with 0 and says nothing.
inline constexpr int kExitLockRefused = 71;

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

    // The stop signals (SIGINT, SIGTERM, SIGHUP), redirected and watched by main before any
    // thread starts; none leaves them their usual effect. While the main window runs, its
    // presses decide what a stop does (CLutUpdateDlg::TakeStop); before and after, a stop
    // ends the program at once with 128 + its number.
    void UseStops(ProgramStops* watched) { stops = watched; }

  private:
    ProgramStops* stops = nullptr;
};

// Runs the main window modally as the application's main window, with what makes the first
// press quick prepared on the way (FirstPressPreparation), wired as the program wires it.
void RunMainWindow(CWinApp& app, CLutUpdateDlg& dialog);
