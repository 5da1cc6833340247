// Drives windows that run a loop of their own (a modal dialog, a popup menu) from inside
// that loop: each step waits for its kind of window to come up and then acts on it. A
// deadline closes whatever is still up, so that a window that fails to close cannot hang
// the test.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

class UiScript {
  public:
    enum class Kind { Modal, Popup };
    using Action = std::function<void(QWidget&)>;

    explicit UiScript(int deadlineMs = 5000) : deadlineMs(deadlineMs) {
        QObject::connect(&timer, &QTimer::timeout, [this] { Poll(); });
        timer.start(5);
        clock.start();
    }

    void When(Kind kind, Action action) { steps.push_back(Step{kind, std::move(action)}); }

    int stepsRun = 0;
    bool timedOut = false;

  private:
    struct Step {
        Kind kind;
        Action action;
    };

    static QWidget* Current(Kind kind) {
        return kind == Kind::Modal ? QApplication::activeModalWidget()
                                   : QApplication::activePopupWidget();
    }

    void Poll() {
        if (clock.elapsed() > deadlineMs) {
            CloseEverything();
            return;
        }
        if (steps.empty()) {
            return;
        }
        QWidget* window = Current(steps.front().kind);
        if (window == nullptr || window == lastHandled) {
            return;
        }
        lastHandled = window;
        const Action action = std::move(steps.front().action);
        steps.pop_front();
        ++stepsRun;
        action(*window);
    }

    void CloseEverything() {
        while (QWidget* popup = QApplication::activePopupWidget()) {
            timedOut = true;
            popup->close();
        }
        while (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            timedOut = true;
            modal->done(-99);
        }
    }

    std::deque<Step> steps;
    QPointer<QWidget> lastHandled;
    QTimer timer;
    QElapsedTimer clock;
    int deadlineMs;
};
