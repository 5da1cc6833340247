#include "ui/about_dlg.h"

#include "ui/control_ids.h"

CAboutDlg::CAboutDlg() : CDialog(kAboutTemplateId) {}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::DoDataExchange(DataExchange&) {}
