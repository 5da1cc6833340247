#include "ui/lut_update_dlg.h"

#include <QAbstractButton>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <cstdio>

#include "platform/icon.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "protocol/data_frame.h"
#include "ui/control_ids.h"
#include "ui/press_history.h"
#include "ui/progress_dlg.h"

CLutUpdateDlg::CLutUpdateDlg(QWidget* parent)
    : CDialog(kMainTemplateId, parent),
      icon(LoadIconA(kProgramIconId)),
      update(*this),
      beforeVersion(update.beforeVersion),
      afterVersion(update.afterVersion),
      lutImageSize(update.lutImageSize),
      lutImage(update.lutImage),
      transferStart(update.transferStart),
      transferBudget(update.transferBudget),
      versionTable(update.versionTable) {}

CLutUpdateDlg::~CLutUpdateDlg() = default;

bool CLutUpdateDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (auto* download = qobject_cast<QAbstractButton*>(GetDlgItem(kDownloadButtonId))) {
        connect(download, &QAbstractButton::clicked, this, [this] { OnDownload(); });
    }
    AddAboutCommand();
    setWindowIcon(icon);
    InitialiseUpdateState();
    return true;
}

void CLutUpdateDlg::InitialiseUpdateState() {
    update.Initialise();
    // Straight into the control, not through the data exchange, so Before is left alone.
    SetDlgItemTextA(kAfterFieldId, afterVersion);
}

void CLutUpdateDlg::OnDownload() {
    DownloadWithHistory(update);
}

void CLutUpdateDlg::DoDataExchange(DataExchange& exchange) {
    DDX_Text(exchange, *this, kBeforeFieldId, beforeVersion);
    DDX_Text(exchange, *this, kAfterFieldId, afterVersion);
}

bool CLutUpdateDlg::SendDataFrame(CPrinterPort& port, BYTE code, const BYTE* data, DWORD length) {
    return ::SendDataFrame(port, code, data, length);
}

bool CLutUpdateDlg::TransferSegments(CPrinterPort& port, CProgressDlg* progress) {
    return update.TransferSegments(port, progress);
}

bool CLutUpdateDlg::VerifyVersions(CPrinterPort& port, CProgressDlg* progress) {
    return update.VerifyVersions(port, progress);
}

void CLutUpdateDlg::WaitWithProgress(DWORD milliseconds, CProgressDlg* progress, DWORD step) {
    update.WaitWithProgress(milliseconds, progress, step);
}

void CLutUpdateDlg::ShowMessage(UINT id, const char* caption, UINT style) {
    MessageBoxA(this, LoadCatalogueText(id), caption, style);
}

void CLutUpdateDlg::ShowReason(const std::string& reason) {
    // The box keeps its own text; the reason goes to the terminal the program was started
    // from, if any, while the box waits.
    std::fprintf(stderr, "hlr7300-lut-update: %s\n", reason.c_str());
    std::fflush(stderr);
}

void CLutUpdateDlg::ShowVersions(const std::string&, const std::string&) {
    // The texts are this window's own members: the data exchange copies them.
    UpdateData(false);
}

void CLutUpdateDlg::EnableDownload(bool enable) {
    EnableWindow(GetDlgItem(kDownloadButtonId), enable);
}

void CLutUpdateDlg::FocusDownload() {
    GotoDlgCtrl(GetDlgItem(kDownloadButtonId));
}

std::unique_ptr<UpdateProgress> CLutUpdateDlg::OpenProgress(UINT titleId) {
    auto progress = std::make_unique<CProgressDlg>(titleId);
    // Without a parent the owner is the main window, which the progress window disables.
    if (!progress->Create(nullptr)) {
        return nullptr;
    }
    return progress;
}

void CLutUpdateDlg::paintEvent(QPaintEvent* event) {
    if (!isMinimized()) {
        CDialog::paintEvent(event);
        return;
    }
    // Where the window system paints a minimised window's client area, it shows the
    // icon centred on an erased background.
    QPainter painter(this);
    painter.eraseRect(rect());
    const int iconExtent = style()->pixelMetric(QStyle::PM_LargeIconSize);
    const int x = CentredIconOffset(width(), iconExtent);
    const int y = CentredIconOffset(height(), iconExtent);
    icon.paint(&painter, x, y, iconExtent, iconExtent);
}
