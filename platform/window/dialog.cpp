#include "platform/window/dialog.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <vector>

#include "platform/system/dialog_template.h"
#include "platform/system/resources.h"
#include "platform/window/dialog_builder.h"
#include "platform/window/win_app.h"

CDialog::CDialog(int templateId, QWidget* parent) : QDialog(parent), templateId(templateId) {}

CDialog::~CDialog() = default;

bool CDialog::Build() {
    if (built) {
        return true;
    }
    const DialogTemplate* dialogTemplate = FindDialogTemplate(templateId);
    if (dialogTemplate == nullptr) {
        return false;
    }
    controls = DialogBuilder(*dialogTemplate).Build(*this);
    RouteCommandButtons();
    // A dialog frame with a close box and nothing else: no help, minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    visibleByTemplate = (dialogTemplate->style & WS_VISIBLE) != 0;
    // A dialog takes input of its own, even over an owner that is disabled meanwhile.
    EnableOwnedWindow(*this);
    built = true;
    return true;
}

void CDialog::RouteCommandButtons() {
    // A click on the button with the OK or the cancel identifier gives that command, as
    // Enter and Escape do.
    if (auto* ok = qobject_cast<QAbstractButton*>(GetDlgItem(IDOK))) {
        connect(ok, &QAbstractButton::clicked, this, &CDialog::accept);
    }
    if (auto* cancel = qobject_cast<QAbstractButton*>(GetDlgItem(IDCANCEL))) {
        connect(cancel, &QAbstractButton::clicked, this, &CDialog::reject);
    }
}

void CDialog::Initialise() {
    if (!OnInitDialog()) {
        return;
    }
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->focusPolicy() == Qt::StrongFocus && !child->isHidden()) {
            child->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

int CDialog::DoModal() {
    // Without a parent of its own, a modal dialog is owned by the application's main
    // window, so it opens centred over it and stays in front of it.
    if (parentWidget() == nullptr) {
        QWidget* owner = FindOwnerWindow(nullptr);
        if (owner != nullptr && owner != this) {
            setParent(owner, windowFlags());
        }
    }
    if (!Build()) {
        return -1;
    }
    Initialise();
    return exec();
}

bool CDialog::Create(QWidget* parent) {
    if (parent != parentWidget()) {
        setParent(parent, windowFlags());
    }
    if (!Build()) {
        return false;
    }
    Initialise();
    if (visibleByTemplate) {
        show();
    }
    return true;
}

void CDialog::EndDialog(int result) {
    done(result);
}

bool CDialog::UpdateData(bool saveAndValidate) {
    DataExchange exchange{saveAndValidate};
    DoDataExchange(exchange);
    return true;
}

QWidget* CDialog::GetDlgItem(int id) const {
    const auto found = controls.find(id);
    return found != controls.end() ? found->second : nullptr;
}

void CDialog::SetDlgItemTextA(int id, const std::string& text) {
    QWidget* control = GetDlgItem(id);
    const QString value = QString::fromStdString(text);
    if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(value);
    }
}

std::string CDialog::GetDlgItemTextA(int id) const {
    QWidget* control = GetDlgItem(id);
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return label->text().toStdString();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        return button->text().toStdString();
    }
    return {};
}

bool CDialog::OnInitDialog() {
    return UpdateData(false);
}

void CDialog::DoDataExchange(DataExchange&) {}

void CDialog::OnOK() {
    if (UpdateData(true)) {
        EndDialog(IDOK);
    }
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::accept() {
    OnOK();
}

void CDialog::reject() {
    OnCancel();
}

void CDialog::closeEvent(QCloseEvent* event) {
    // A disabled window takes no input, and its close box is input: while a progress window
    // holds the main window disabled, the tool cannot be closed under it.
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CDialog::GotoDlgCtrl(QWidget* control) {
    if (control == nullptr || control->window() != this) {
        return;
    }
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        button->setDefault(true);
    }
    control->setFocus(Qt::TabFocusReason);
}

void DDX_Text(DataExchange& exchange, CDialog& dialog, int id, std::string& value) {
    if (exchange.saveAndValidate) {
        value = dialog.GetDlgItemTextA(id);
    } else {
        dialog.SetDlgItemTextA(id, value);
    }
}

QWidget* FindOwnerWindow(QWidget* parent) {
    QWidget* owner = parent != nullptr ? parent : AfxGetMainWnd();
    while (owner != nullptr && !owner->isWindow()) {
        owner = owner->parentWidget();
    }
    return owner;
}

void EnableOwnedWindow(QWidget& window) {
    window.setEnabled(true);
}

void EnableWindow(QWidget* window, bool enable) {
    if (window == nullptr) {
        return;
    }
    // Qt carries a window's disabled state down into the windows it owns; the window
    // system does not: disabling the main window must not disable the progress window or
    // a message box over it. So the owned windows keep the state they had.
    std::vector<QPointer<QWidget>> ownedEnabled;
    if (!enable) {
        for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isWindow() && child->isEnabled()) {
                ownedEnabled.emplace_back(child);
            }
        }
    }
    window->setEnabled(enable);
    for (const QPointer<QWidget>& owned : ownedEnabled) {
        if (owned) {
            EnableOwnedWindow(*owned);
        }
    }
}

bool IsWindowEnabled(const QWidget* window) {
    return window != nullptr && window->isEnabled();
}

void PaintOffScreen(QWidget& window) {
    if (!window.isVisible()) {
        window.ensurePolished();
        window.adjustSize();
    }
    // Opaque, as a window's backing store is: text on it is drawn as on the screen.
    const qreal ratio = window.devicePixelRatioF();
    QImage image((QSizeF(window.size()) * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    window.render(&image);
}
