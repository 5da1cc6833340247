// The About command of the main window. The window system here has no system menu that
// a program can extend, so the window keeps a menu of its own in that role: it opens as
// the window's context menu (a right click anywhere in the window), and F1 gives the
// About command directly.
#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QString>

#include "platform/system/resources.h"
#include "ui/about_dlg.h"
#include "ui/lut_update_dlg.h"

namespace {

constexpr UINT kAboutTextId = 101;
// The system command that closes a window.
constexpr UINT SC_CLOSE = 0xF060;
const char* const kSystemMenuName = "systemMenu";

// The window's own system menu, made on first use; the window owns it.
QMenu* GetSystemMenu(QWidget& window) {
    if (auto* menu = window.findChild<QMenu*>(kSystemMenuName, Qt::FindDirectChildrenOnly)) {
        return menu;
    }
    auto* menu = new QMenu(&window);
    menu->setObjectName(kSystemMenuName);
    return menu;
}

bool HasCommands(const QMenu& menu) {
    for (const QAction* action : menu.actions()) {
        if (!action->isSeparator()) {
            return true;
        }
    }
    return false;
}

}  // namespace

void CLutUpdateDlg::AddAboutCommand() {
    QMenu* menu = GetSystemMenu(*this);
    const std::string text = LoadCatalogueText(kAboutTextId);
    if (text.empty()) {
        return;
    }
    // The separator sets the command apart from the window's own commands; a menu with
    // none of those hides a leading separator.
    menu->addSeparator();
    QAction* about = menu->addAction(QString::fromStdString(text));
    about->setData(kAboutCommandId);
}

void CLutUpdateDlg::OnSysCommand(UINT id, std::intptr_t) {
    if ((id & 0xFFF0u) == kAboutCommandId) {
        CAboutDlg about;
        about.DoModal();
        return;
    }
    // Of the window system's own commands only closing reaches the window here; moving,
    // sizing and the others belong to the window manager.
    if ((id & 0xFFF0u) == SC_CLOSE) {
        close();
    }
}

void CLutUpdateDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = GetSystemMenu(*this);
    if (!HasCommands(*menu)) {
        CDialog::contextMenuEvent(event);
        return;
    }
    event->accept();
    // The command runs once the menu has closed, as a system menu's command does.
    const QAction* chosen = menu->exec(event->globalPos());
    if (chosen != nullptr && chosen->data().isValid()) {
        OnSysCommand(chosen->data().toUInt(), 0);
    }
}

void CLutUpdateDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        event->accept();
        OnSysCommand(kAboutCommandId, 0);
        return;
    }
    CDialog::keyPressEvent(event);
}
