// The one way the tool shows a message box. Tests replace what it does with a recorder.
#pragma once

#include <functional>
#include <string>

#include "platform/system/message_box_style.h"
#include "platform/system/types.h"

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

// Builds and paints, off the screen, a box of each icon the tool's boxes show, so that the
// first box the user gets finds its icons looked up, their images decoded and the image
// readers loaded, as every later box does. Call once the event system is up, before the
// first window is shown.
void PrepareMessageBoxes();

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
