// The tool's main window in this process, bound to the device library of the build, with a
// Download button that a program can press as a user does and a record of the box that
// ended the press. For the timing and soak programs, which run by hand.
#pragma once

#include <stdlib.h>

#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <string>

#include "platform/message_box.h"
#include "platform/win_app.h"
#include "ui/control_ids.h"
#include "ui/lut_update_dlg.h"
#include "usb/usb_library.h"

class PressDriver {
  public:
    PressDriver() {
        // The emulator is the one built beside this program.
        std::error_code error;
        const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error) {
            setenv("LUT_TEST_BIN_DIR", self.parent_path().c_str(), 0);
        }
        app.mainWindow = &dialog;
        ready = usbLibrary.Bind("Velqport.dll") && dialog.Create(nullptr);
    }

    bool Ready() const { return ready; }

    // Presses Download and returns the caption of the box that ended the press ("" when
    // none was shown); the box is answered at once.
    std::string Press() {
        std::string caption;
        ScopedMessageBoxHandler answer([&](const MessageBoxRequest& request) {
            caption = request.caption;
            return IDOK_RESULT;
        });
        QTest::mouseClick(qobject_cast<QPushButton*>(dialog.GetDlgItem(kDownloadButtonId)),
                          Qt::LeftButton);
        return caption;
    }

  private:
    CWinApp app;
    CLutUpdateDlg dialog;
    bool ready = false;
};
