#include "ui/progress_dlg.h"

#include <QCoreApplication>
#include <string>

#include "platform/system/clock.h"
#include "platform/system/resources.h"
#include "res/control_ids.h"
#include "update/progress_arithmetic.h"
#include "update/update_messages.h"

namespace {

// A title for which the catalogue holds no text.
constexpr UINT kUntitled = 104;

// The percentage of pos in the range lower to upper, as the window shows it.
std::string PercentText(int pos, int lower, int upper) {
    return std::to_string(PercentOfRange(pos, lower, upper)) + '%';
}

}  // namespace

CProgressDlg::CProgressDlg(UINT titleId)
    : CDialog(kProgressTemplateId), titleId(titleId != 0 ? titleId : kUntitled) {}

CProgressDlg::~CProgressDlg() {
    if (windowExists) {
        DestroyWindow();
    }
}

bool CProgressDlg::Create(QWidget* parent) {
    QWidget* owner = FindOwnerWindow(parent);
    if (owner != nullptr && IsWindowEnabled(owner)) {
        EnableWindow(owner, false);
        ownerDisabled = true;
    }
    // The owner becomes the parent window, which RestoreOwner enables again.
    if (!CDialog::Create(owner)) {
        RestoreOwner();
        return false;
    }
    windowExists = true;
    return true;
}

void CProgressDlg::PrepareFirstShow() {
    CProgressDlg window(kProgressTitleId);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    // Built and initialised as a press builds it, but with no owner to disable and shown
    // nowhere.
    if (window.CDialog::Create(nullptr)) {
        window.SetMessage(kMessageUpdating);
        PaintOffScreen(window);
    }
}

bool CProgressDlg::DestroyWindow() {
    // The owner is enabled before this window goes, so that the window system hands the
    // activation back to it rather than to some other program's window.
    RestoreOwner();
    if (!windowExists) {
        return false;
    }
    windowExists = false;
    hide();
    return true;
}

void CProgressDlg::RestoreOwner() {
    if (ownerDisabled && parentWidget() != nullptr) {
        EnableWindow(parentWidget(), true);
    }
    ownerDisabled = false;
}

void CProgressDlg::DoDataExchange(DataExchange& exchange) {
    DDX_Control(exchange, *this, kProgressBarId, progressBar);
}

bool CProgressDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    progressBar.SendMessage(PBM_SETRANGE, 0, PackProgressRange(lower, upper));
    progressBar.SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step), 0);
    progressBar.SendMessage(PBM_SETPOS, static_cast<WPARAM>(lower), 0);
    setWindowTitle(QString::fromStdString(LoadCatalogueText(titleId)));
    // The percentage keeps the template's text until the first position is set.
    return true;
}

void CProgressDlg::OnOK() {}

void CProgressDlg::OnCancel() {}

void CProgressDlg::SetRange(int lowerBound, int upperBound) {
    lower = lowerBound;
    upper = upperBound;
    progressBar.SendMessage(PBM_SETRANGE, 0, PackProgressRange(lower, upper));
}

void CProgressDlg::SetPos(int pos) {
    DrainMessages();
    progressBar.SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos), 0);
    ShowPercent(pos);
}

void CProgressDlg::SetMessage(UINT textId) {
    SetDlgItemTextA(kMessageLineId, LoadCatalogueText(textId));
}

void CProgressDlg::StartClock(DWORD start, DWORD duration) {
    clockStart = start;
    clockDuration = duration;
}

void CProgressDlg::AdvanceByTime() {
    int share = 0;
    if (ElapsedShare(clockStart, clockDuration, GetTickCount(), share)) {
        SetPos(share);
    }
}

void CProgressDlg::DrainMessages() {
    // Everything pending for the thread's windows is handled now; nothing waits for more.
    QCoreApplication::processEvents();
}

void CProgressDlg::ShowPercent(int pos) {
    if (GetDlgItem(kPercentTextId) == nullptr) {
        return;
    }
    const std::string text = PercentText(pos, lower, upper);
    if (GetDlgItemTextA(kPercentTextId) != text) {
        SetDlgItemTextA(kPercentTextId, text);
        ++percentTextWrites;
    }
}
