// The main window: the Before and After fields and the Download button. The update itself
// lives in CLutUpdate; the window shows it to the user as its host, and keeps the update's
// members and operations under their own names so that both read as one.
#pragma once

#include <QIcon>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/dialog.h"
#include "platform/types.h"
#include "protocol/lut_version_record.h"
#include "update/lut_segments.h"
#include "update/lut_update.h"
#include "update/update_host.h"

class CPrinterPort;
class CProgressDlg;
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
    QIcon OnQueryDragIcon() const { return icon; }

    // The update's operations, as the window's own.
    bool SendDataFrame(CPrinterPort& port, BYTE code, const BYTE* data, DWORD length);
    std::string GetExpectedName(UINT index) const { return update.GetExpectedName(index); }
    bool IsUpToDate(const LutVersionRecord& record) const { return update.IsUpToDate(record); }
    BYTE SegmentCode(UINT index) const { return update.SegmentCode(index); }
    bool LoadLutImage() { return update.LoadLutImage(); }
    void FreeLutImage() { update.FreeLutImage(); }
    bool CheckPrinterCount(CPrinterPort& port) { return update.CheckPrinterCount(port); }
    bool CheckPrinterStatus(CPrinterPort& port, bool evaluateFlags) {
        return update.CheckPrinterStatus(port, evaluateFlags);
    }
    bool CheckInstalledVersions(CPrinterPort& port, bool& clearBefore) {
        return update.CheckInstalledVersions(port, clearBefore);
    }
    bool TransferSegments(CPrinterPort& port, CProgressDlg* progress);
    bool VerifyVersions(CPrinterPort& port, CProgressDlg* progress);
    void WaitWithProgress(DWORD milliseconds, CProgressDlg* progress, DWORD step);

    // The host of the update.
    void ShowMessage(UINT id, const char* caption, UINT style) override;
    void ShowReason(const std::string& reason) override;
    void ShowVersions(const std::string& before, const std::string& after) override;
    void EnableDownload(bool enable) override;
    void FocusDownload() override;
    std::unique_ptr<UpdateProgress> OpenProgress(UINT titleId) override;

    QIcon icon;
    CLutUpdate update;
    // The update's state, under the names the window has always given it.
    std::string& beforeVersion;
    std::string& afterVersion;
    DWORD& lutImageSize;
    std::unique_ptr<BYTE[]>& lutImage;
    DWORD& transferStart;
    DWORD& transferBudget;
    CLutVersionTable& versionTable;

  protected:
    bool OnInitDialog() override;
    void DoDataExchange(DataExchange& exchange) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Puts the About command where the user looks for it.
    void AddAboutCommand();
    void InitialiseUpdateState();
};
