// The progress window: a modeless dialog over the main window for the length of a
// transfer, with a caption, a message line, a bar and its percentage. While it exists it
// keeps its owner disabled, and each position set drains the event queue so that both
// windows stay painted and this one answers its keyboard.
#pragma once

#include "platform/system/types.h"
#include "platform/window/dialog.h"
#include "platform/window/progress_ctrl.h"
#include "update/update_host.h"

class CProgressDlg : public CDialog, public UpdateProgress {
    Q_OBJECT

  public:
    // A title of 0 selects 104, a text the catalogue does not hold: an empty caption.
    explicit CProgressDlg(UINT titleId = 0);
    ~CProgressDlg() override;

    // Finds the owner (parent, or the application's main window), disables it if it is
    // enabled, and shows the window over it. False, with the owner as it was, when the
    // window cannot be created.
    bool Create(QWidget* parent = nullptr);
    // Enables the owner again if this window disabled it, then takes the window away.
    // False when there was no window.
    bool DestroyWindow();

    void SetRange(int lowerBound, int upperBound) override;
    // Drains the event queue, then moves the bar and updates the percentage.
    void SetPos(int pos) override;
    // Catalogue text textId on the message line.
    void SetMessage(UINT textId) override;
    void StartClock(DWORD start, DWORD duration) override;
    // Moves the bar to the elapsed share of the clock, never to 100 or beyond.
    void AdvanceByTime() override;

    // Builds a progress window and paints it off the screen, so that the first one the user
    // sees finds the style, fonts and bar drawn once already, as every later one does. Call
    // once the event system is up, before the first window is shown.
    static void PrepareFirstShow();

    // How often the percentage text has been rewritten; it is written only on a change.
    int PercentTextWrites() const { return percentTextWrites; }

    CProgressCtrl progressBar;
    UINT titleId;
    int lower = 0;
    int upper = 100;
    int step = 10;
    bool ownerDisabled = false;
    DWORD clockStart = 0;
    DWORD clockDuration = 0;

  protected:
    void DoDataExchange(DataExchange& exchange) override;
    bool OnInitDialog() override;
    // Enter never closes the window.
    void OnOK() override;
    // Nor do Escape and the close box: a transfer cannot be cancelled.
    void OnCancel() override;

  private:
    void DrainMessages();
    void ShowPercent(int pos);
    void RestoreOwner();

    bool windowExists = false;
    int percentTextWrites = 0;
};
