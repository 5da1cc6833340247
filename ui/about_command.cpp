// The About command of the main window. (Placeholder until the About box exists.)
#include <QContextMenuEvent>
#include <QKeyEvent>

#include "ui/lut_update_dlg.h"

void CLutUpdateDlg::AddAboutCommand() {}

void CLutUpdateDlg::OnSysCommand(UINT, std::intptr_t) {}

void CLutUpdateDlg::contextMenuEvent(QContextMenuEvent* event) {
    CDialog::contextMenuEvent(event);
}

void CLutUpdateDlg::keyPressEvent(QKeyEvent* event) {
    CDialog::keyPressEvent(event);
}
