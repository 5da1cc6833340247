// The main window: the Before and After fields and the Download button. The update itself
// lives in CLutUpdate; the window runs it from Download and shows it to the user as its
// host.
#pragma once

#include <QIcon>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/types.h"
#include "platform/window/dialog.h"
#include "ui/press_history.h"
#include "ui/press_stops.h"
#include "update/lut_update.h"
#include "update/update_host.h"

class QContextMenuEvent;
class QPaintEvent;

class CLutUpdateDlg : public CDialog, public UpdateHost {
    Q_OBJECT

  public:
    explicit CLutUpdateDlg(QWidget* parent = nullptr);
    ~CLutUpdateDlg() override;

    // The Download button's handler: one whole update.
    void OnDownload();
    // A system command of the main window; the About command opens the About box.
    void OnSysCommand(UINT id, std::intptr_t lParam);

    // The host of the update. Its messages are boxes over this window; Download is
    // disabled for the length of a press and has the focus again once it has ended. Each
    // press is added to the history as its message is shown, before the box.
    void ShowMessage(UINT id) override;
    void ShowReason(const std::string& reason) override;
    void ShowVersions(const std::string& before, const std::string& after) override;
    void PressStarted() override;
    void PressEnded() override;
    std::unique_ptr<UpdateProgress> OpenProgress(UINT titleId) override;
    void WritingBegins(const UpdateReport& report) override;
    // Just before the first data frame: whether the printer may be written, decided against
    // the stop signals in one step. True when the window takes no signals.
    bool BeginWriting() override;

    // The program's stop signals come to this window from now on (PressStops says what each
    // does); without, the window takes none and every press writes.
    void TakeStopSignals() { takesStops = true; }
    // On the signal watcher's thread, for each stop: ends the program, or holds the stop
    // while the printer is written and has the window's thread end the program once the
    // press's ending is in the history, without waiting for the ending's box to be closed.
    void TakeStop(int signalNumber);

  protected:
    bool OnInitDialog() override;
    // The fields show the update's Before and After texts; nothing is read back from them.
    void DoDataExchange(DataExchange& exchange) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Puts the About command where the user looks for it.
    void AddAboutCommand();
    void InitialiseUpdateState();

    QIcon icon;
    CLutUpdate update;
    PressHistory history;
    PressStops stops{history};
    bool takesStops = false;
};
