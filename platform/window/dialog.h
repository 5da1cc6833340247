// The dialog window class that the tool's windows derive from: a window built from a
// numbered template, run modally or modeless, with controls addressed by identifier and
// a data exchange between members and controls.
#pragma once

#include <QDialog>
#include <map>
#include <string>

#include "platform/system/types.h"

class QWidget;

// One direction of the data exchange: toward the controls (false) or from them (true).
struct DataExchange {
    bool saveAndValidate;
};

class CDialog : public QDialog {
    Q_OBJECT

  public:
    explicit CDialog(int templateId, QWidget* parent = nullptr);
    ~CDialog() override;

    // Builds the window from the template, initialises it and runs its modal loop until
    // the dialog ends; the result is the code given to EndDialog, -1 without a template.
    // Without a parent, the owner is the application's main window (FindOwnerWindow).
    int DoModal();
    // Builds and initialises the window modeless, owned by parent; shown at once when the
    // template says visible. False when the template is missing.
    bool Create(QWidget* parent);
    // Ends the modal loop or hides the modeless window with the given result.
    void EndDialog(int result);

    // Copies between the members and the controls; false stops a save.
    bool UpdateData(bool saveAndValidate);

    // The control with that identifier; null when there is none.
    QWidget* GetDlgItem(int id) const;
    void SetDlgItemTextA(int id, const std::string& text);
    std::string GetDlgItemTextA(int id) const;
    // Moves the keyboard focus to the control, as the dialog's own focus step does: a push
    // button given the focus becomes the default button.
    void GotoDlgCtrl(QWidget* control);

    int TemplateId() const { return templateId; }

  protected:
    // Runs once the controls exist: the data exchange toward them. True puts the focus on
    // the first tab stop.
    virtual bool OnInitDialog();
    virtual void DoDataExchange(DataExchange& exchange);
    // The OK command (the OK button, or Enter when it is the default): saves and ends with
    // IDOK.
    virtual void OnOK();
    // The cancel command (Escape, the close box): ends with IDCANCEL.
    virtual void OnCancel();

    void accept() override;
    void reject() override;
    // The window manager's close request, which reaches a disabled window too.
    void closeEvent(QCloseEvent* event) override;

  private:
    bool Build();
    void RouteCommandButtons();
    void Initialise();

    int templateId;
    bool built = false;
    bool visibleByTemplate = false;
    std::map<int, QWidget*> controls;
};

// Exchanges a text member with a static or edit control.
void DDX_Text(DataExchange& exchange, CDialog& dialog, int id, std::string& value);

// The window that owns a new dialog: parent, or without one the application's main
// window, stepped up to the top-level window that contains it; none when there is none.
// (The window system's further step, to the pop-up last active among those it owns, has
// no counterpart here: the owner is that top-level window itself.)
QWidget* FindOwnerWindow(QWidget* parent);

// Paints the window with its controls into an image of the kind the screen is painted in,
// without showing it: whatever its first painting looks up or draws once (style, fonts,
// glyphs, icons) is then ready for the first time a window like it is shown. A window that is
// not shown is laid out at its preferred size first; one that is shown should be shown with
// Qt::WA_DontShowOnScreen.
void PaintOffScreen(QWidget& window);

// The window's enabled state, as the window system keeps it for input.
void EnableWindow(QWidget* window, bool enable);
bool IsWindowEnabled(const QWidget* window);
// Enables a window of its own, whatever the state of the window that owns it.
void EnableOwnedWindow(QWidget& window);
