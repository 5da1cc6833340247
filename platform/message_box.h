// The one way the tool shows a message box. Tests replace what it does with a recorder.
#pragma once

#include <functional>
#include <string>

#include "platform/message_box_style.h"
#include "platform/types.h"

class QWidget;

constexpr int IDOK_RESULT = 1;

struct MessageBoxRequest {
    QWidget* owner;
    std::string text;
    std::string caption;
    UINT style;
};

using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// Shows a modal box with an OK button over the owner (none: a box of its own) and
// returns when the user dismisses it.
int MessageBoxA(QWidget* owner, const std::string& text, const std::string& caption, UINT style);

// Puts a handler in place of the real box for the lifetime of this object.
class ScopedMessageBoxHandler {
  public:
    explicit ScopedMessageBoxHandler(MessageBoxHandler handler);
    ~ScopedMessageBoxHandler();
    ScopedMessageBoxHandler(const ScopedMessageBoxHandler&) = delete;
    ScopedMessageBoxHandler& operator=(const ScopedMessageBoxHandler&) = delete;

  private:
    MessageBoxHandler previous;
};
