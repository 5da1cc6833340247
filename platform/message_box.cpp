/*
 * Hands each message box request to an installed handler or, when there is none, to a modal Qt
 * box. A single process-wide slot holds the handler; ScopedMessageBoxHandler swaps it and puts the
 * former one back, so nested scopes must end in reverse order.
 */
#include "platform/message_box.h"

#include "platform/dialog.h"

#include <QMessageBox>
#include <QString>

namespace {

MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}

int ShowQtMessageBox(const MessageBoxRequest& request) {
    QMessageBox box(request.owner);
    // The owner may be disabled while a progress window runs; the box still takes input.
    EnableOwnedWindow(box);
    box.setWindowTitle(QString::fromStdString(request.caption));
    box.setText(QString::fromStdString(request.text));
    box.setTextFormat(Qt::PlainText);
    box.setStandardButtons(QMessageBox::Ok);
    // Bits 4 to 7 of the style choose the icon and the rest are ignored; a value that is neither
    // of the two below shows no icon.
    const UINT icon = request.style & 0xF0;
    box.setIcon(icon == MB_ICONINFORMATION ? QMessageBox::Information
                : icon == MB_ICONWARNING   ? QMessageBox::Warning
                                           : QMessageBox::NoIcon);
    box.exec();
    return IDOK_RESULT;
}

}  // namespace

int MessageBoxA(QWidget* owner, const std::string& text, const std::string& caption, UINT style) {
    const MessageBoxRequest request{owner, text, caption, style};
    if (Handler()) {
        return Handler()(request);
    }
    return ShowQtMessageBox(request);
}

ScopedMessageBoxHandler::ScopedMessageBoxHandler(MessageBoxHandler handler)
    : previous(std::move(Handler())) {
    Handler() = std::move(handler);
}

ScopedMessageBoxHandler::~ScopedMessageBoxHandler() {
    Handler() = std::move(previous);
}
