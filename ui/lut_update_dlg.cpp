#include "ui/lut_update_dlg.h"

#include <QAbstractButton>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

#include "platform/system/non_blocking_writer.h"
#include "platform/system/resources.h"
#include "platform/window/icon.h"
#include "platform/window/message_box.h"
#include "res/control_ids.h"
#include "ui/press_history.h"
#include "ui/progress_dlg.h"
#include "update/run_endings.h"

CLutUpdateDlg::CLutUpdateDlg(QWidget* parent)
    : CDialog(kMainTemplateId, parent), icon(LoadIconA(kProgramIconId)), update(*this) {}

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
    SetDlgItemTextA(kAfterFieldId, update.AfterVersion());
}

void CLutUpdateDlg::OnDownload() {
    update.Download();
}

void CLutUpdateDlg::DoDataExchange(DataExchange& exchange) {
    if (exchange.saveAndValidate) {
        return;
    }
    std::string before = update.BeforeVersion();
    std::string after = update.AfterVersion();
    DDX_Text(exchange, *this, kBeforeFieldId, before);
    DDX_Text(exchange, *this, kAfterFieldId, after);
}

void CLutUpdateDlg::ShowMessage(UINT id) {
    history.EndingShown(update);
    // The printer has been verified, or the update has ended otherwise: a stop held meanwhile
    // ends the program now rather than after the user's click.
    stops.EndIfHeld();
    const EndingRow* outcome = FindRowOfMessage(id);
    MessageBoxA(this, LoadCatalogueText(id), outcome != nullptr ? outcome->caption : "",
                outcome != nullptr ? outcome->style : MB_ICONWARNING);
}

void CLutUpdateDlg::ShowReason(const std::string& reason) {
    // The box keeps its own text; the reason goes to the terminal the program was started
    // from, if any, while the box waits, and never waits for a terminal that does not read.
    WriteErrorLine("hlr7300-lut-update: " + reason);
}

void CLutUpdateDlg::ShowVersions(const std::string&, const std::string&) {
    // The same texts as the update's own, which the data exchange copies.
    UpdateData(false);
}

void CLutUpdateDlg::PressStarted() {
    history.PressStarted();
    EnableWindow(GetDlgItem(kDownloadButtonId), false);
}

void CLutUpdateDlg::PressEnded() {
    QWidget* download = GetDlgItem(kDownloadButtonId);
    EnableWindow(download, true);
    GotoDlgCtrl(download);
    // A press that ends without a message has its line now.
    history.EndingShown(update);
    stops.EndIfHeld();
    history.PressEnded();
    stops.PressEnded();
}

bool CLutUpdateDlg::BeginWriting() {
    return !takesStops || stops.BeginWriting();
}

void CLutUpdateDlg::TakeStop(int signalNumber) {
    if (!stops.Take(signalNumber)) {
        // The window's thread may be in the transfer: it ends the program once the press's
        // ending is recorded, or here if that has happened meanwhile.
        QMetaObject::invokeMethod(
            this, [this] { stops.EndIfHeld(); }, Qt::QueuedConnection);
    }
}

void CLutUpdateDlg::WritingBegins(const UpdateReport&) {
    history.WritingBegins(update);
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
