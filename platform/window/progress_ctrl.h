// The progress bar control: the window system's bar, driven by its messages, over a
// QProgressBar of a dialog. It keeps the bar's own range, position and step, so that it
// clamps and reports them as the window system's bar does.
#pragma once

#include <QPointer>
#include <cstdint>

#include "platform/system/types.h"

class CDialog;
class QProgressBar;
class QWidget;
struct DataExchange;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// Sets the range: the low word of lParam is the lower bound, the high word the upper one,
// each an unsigned 16-bit value. Returns the previous range packed the same way.
constexpr UINT PBM_SETRANGE = 0x0401;
// Moves the bar to wParam, clamped into the range. Returns the previous position.
constexpr UINT PBM_SETPOS = 0x0402;
// Sets the step increment to wParam. Returns the previous step.
constexpr UINT PBM_SETSTEP = 0x0404;

// The packed form of a range as PBM_SETRANGE takes it.
constexpr LPARAM PackProgressRange(int lower, int upper) {
    return static_cast<LPARAM>((static_cast<DWORD>(upper) & 0xFFFFu) << 16 |
                               (static_cast<DWORD>(lower) & 0xFFFFu));
}

class CProgressCtrl {
  public:
    CProgressCtrl() = default;
    virtual ~CProgressCtrl() = default;
    CProgressCtrl(const CProgressCtrl&) = delete;
    CProgressCtrl& operator=(const CProgressCtrl&) = delete;

    // Takes over the bar of a dialog; false when the control is not a bar. The bar
    // starts with the window system's defaults: range 0 to 100, position 0, step 10.
    bool Attach(QWidget* control);
    bool IsAttached() const { return !bar.isNull(); }

    // One of the PBM_ messages above; anything else, or any message before the bar is
    // attached, does nothing and returns 0.
    LRESULT SendMessage(UINT message, WPARAM wParam, LPARAM lParam);

    int GetPos() const { return position; }
    void GetRange(int& lowerBound, int& upperBound) const;
    int GetStep() const { return step; }

  private:
    LRESULT SetRange(LPARAM packed);
    LRESULT SetPos(int newPosition);
    void ShowOnBar();

    QPointer<QProgressBar> bar;
    int minimum = 0;
    int maximum = 100;
    int position = 0;
    int step = 10;
};

// Attaches the control to the dialog's control with that identifier, once: later
// exchanges leave an attached control alone.
void DDX_Control(DataExchange& exchange, CDialog& dialog, int id, CProgressCtrl& control);
