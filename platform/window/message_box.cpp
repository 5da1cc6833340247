#include "platform/window/message_box.h"

#include "platform/window/dialog.h"

#include <QMessageBox>
#include <QString>

namespace {

MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}

// The box as the user gets it: caption, text, the OK button and the icon of the style.
void Configure(QMessageBox& box, const MessageBoxRequest& request) {
    box.setWindowTitle(QString::fromStdString(request.caption));
    box.setText(QString::fromStdString(request.text));
    box.setTextFormat(Qt::PlainText);
    box.setStandardButtons(QMessageBox::Ok);
    const UINT icon = request.style & 0xF0;
    box.setIcon(icon == MB_ICONINFORMATION ? QMessageBox::Information
                : icon == MB_ICONWARNING   ? QMessageBox::Warning
                                           : QMessageBox::NoIcon);
}

int ShowQtMessageBox(const MessageBoxRequest& request) {
    QMessageBox box(request.owner);
    // The owner may be disabled while a progress window runs; the box still takes input.
    EnableOwnedWindow(box);
    Configure(box, request);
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

void PrepareMessageBoxes() {
    // Every printable character: whatever a box says, the glyphs are then drawn already.
    std::string printable;
    for (char c = ' '; c <= '~'; ++c) {
        printable += c;
    }
    for (const UINT style : {MB_ICONWARNING, MB_ICONINFORMATION}) {
        QMessageBox box;
        // Never shown: a box shown even off the screen would get a native window of its own.
        Configure(box, MessageBoxRequest{nullptr, printable, {}, style});
        PaintOffScreen(box);
    }
}
