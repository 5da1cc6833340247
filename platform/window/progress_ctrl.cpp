#include "platform/window/progress_ctrl.h"

#include <QProgressBar>

#include "platform/window/dialog.h"

bool CProgressCtrl::Attach(QWidget* control) {
    auto* progressBar = qobject_cast<QProgressBar*>(control);
    if (progressBar == nullptr) {
        return false;
    }
    bar = progressBar;
    minimum = 0;
    maximum = 100;
    position = 0;
    step = 10;
    ShowOnBar();
    return true;
}

LRESULT CProgressCtrl::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (bar.isNull()) {
        return 0;
    }
    switch (message) {
        case PBM_SETRANGE:
            return SetRange(lParam);
        case PBM_SETPOS:
            // The position travels as a signed 32-bit value in the first parameter.
            return SetPos(static_cast<int>(static_cast<DWORD>(wParam)));
        case PBM_SETSTEP: {
            const int previous = step;
            step = static_cast<int>(static_cast<DWORD>(wParam));
            return previous;
        }
        default:
            return 0;
    }
}

void CProgressCtrl::GetRange(int& lowerBound, int& upperBound) const {
    lowerBound = minimum;
    upperBound = maximum;
}

LRESULT CProgressCtrl::SetRange(LPARAM packed) {
    const LPARAM previous = PackProgressRange(minimum, maximum);
    const auto bits = static_cast<DWORD>(packed);
    minimum = static_cast<int>(bits & 0xFFFFu);
    maximum = static_cast<int>(bits >> 16);
    // The position stays inside the new range.
    SetPos(position);
    return previous;
}

LRESULT CProgressCtrl::SetPos(int newPosition) {
    const int previous = position;
    // Raised to the lower bound first, then lowered to the upper one, so that an inverted
    // range still gives one definite position (its upper bound).
    position = newPosition < minimum ? minimum : newPosition;
    position = position > maximum ? maximum : position;
    ShowOnBar();
    return previous;
}

void CProgressCtrl::ShowOnBar() {
    if (bar.isNull()) {
        return;
    }
    if (maximum > minimum) {
        bar->setRange(minimum, maximum);
        bar->setValue(position);
    } else {
        // An empty or inverted range shows an empty bar; QProgressBar would turn a range
        // of 0 to 0 into a busy indicator instead.
        bar->setRange(0, 1);
        bar->setValue(0);
    }
}

void DDX_Control(DataExchange&, CDialog& dialog, int id, CProgressCtrl& control) {
    if (!control.IsAttached()) {
        control.Attach(dialog.GetDlgItem(id));
    }
}
