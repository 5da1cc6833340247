#include "ui/lut_update_dlg.h"

#include <QAbstractButton>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

#include "platform/icon.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "ui/control_ids.h"

CLutUpdateDlg::CLutUpdateDlg(QWidget* parent)
    : CDialog(kMainTemplateId, parent), icon(LoadIconA(kProgramIconId)) {}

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
    transferBudget = 0;
    versionTable.Init();
    afterVersion = GetExpectedName(0);
    // Straight into the control, not through the data exchange, so Before is left alone.
    SetDlgItemTextA(kAfterFieldId, afterVersion);
    lutImage.reset();
    lutImageSize = 0;
}

void CLutUpdateDlg::DoDataExchange(DataExchange& exchange) {
    DDX_Text(exchange, *this, kBeforeFieldId, beforeVersion);
    DDX_Text(exchange, *this, kAfterFieldId, afterVersion);
}

void CLutUpdateDlg::ShowMessage(UINT id, const char* caption, UINT style) {
    MessageBoxA(this, LoadCatalogueText(id), caption, style);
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
