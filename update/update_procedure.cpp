// The Download button's handler. (Placeholder until the update procedure exists.)
#include "ui/lut_update_dlg.h"

void CLutUpdateDlg::OnDownload() {}
