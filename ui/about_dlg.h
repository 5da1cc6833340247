// The About box: the program's icon, name, version and legal notice, all from its
// template; OK, Enter, Escape and the close box close it.
#pragma once

#include "platform/window/dialog.h"

class CAboutDlg : public CDialog {
    Q_OBJECT

  public:
    CAboutDlg();
    ~CAboutDlg() override;

  protected:
    void DoDataExchange(DataExchange& exchange) override;
};

// The system command that opens the About box; the low four bits are free for the
// window system's own use.
constexpr unsigned kAboutCommandId = 0x10;
