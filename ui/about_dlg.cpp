/*
 * Supplies CDialog with the template that defines the box.
 */
#include "ui/about_dlg.h"

#include "res/control_ids.h"

CAboutDlg::CAboutDlg() : CDialog(kAboutTemplateId) {}

CAboutDlg::~CAboutDlg() = default;

// No fields to exchange with controls.
void CAboutDlg::DoDataExchange(DataExchange&) {}
