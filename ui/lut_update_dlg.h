// The main window: the Before and After fields and the Download button. It also carries
// the state of one update, whose operations are its own (defined in protocol/ and update/).
#pragma once

#include <QIcon>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/dialog.h"
#include "platform/types.h"
#include "protocol/lut_version_record.h"
#include "update/lut_version_table.h"

class CPrinterPort;
class CProgressDlg;
class QContextMenuEvent;
class QPaintEvent;

// The size of the LUT image; the transfer walks its segments (800 bytes, then 1552 each).
constexpr DWORD kLutImageSize = 22528;

class CLutUpdateDlg : public CDialog {
    Q_OBJECT

  public:
    explicit CLutUpdateDlg(QWidget* parent = nullptr);
    ~CLutUpdateDlg() override;

    // The Download button's handler: one whole update.
    void OnDownload();
    // A system command of the main window; the About command opens the About box.
    void OnSysCommand(UINT id, std::intptr_t lParam);
    QIcon OnQueryDragIcon() const { return icon; }

    // Frames.
    bool SendDataFrame(CPrinterPort& port, BYTE code, const BYTE* data, DWORD length);

    // The LUT image and the expected versions.
    std::string GetExpectedName(UINT index) const;
    bool IsUpToDate(const LutVersionRecord& record) const;
    BYTE SegmentCode(UINT index) const;
    bool LoadLutImage();
    void FreeLutImage();

    // The steps of one update.
    bool CheckPrinterCount(CPrinterPort& port);
    bool CheckPrinterStatus(CPrinterPort& port, bool evaluateFlags);
    bool CheckInstalledVersions(CPrinterPort& port, bool& clearBefore);
    bool TransferSegments(CPrinterPort& port, CProgressDlg* progress);
    bool VerifyVersions(CPrinterPort& port, CProgressDlg* progress);
    void WaitWithProgress(DWORD milliseconds, CProgressDlg* progress, DWORD step);

    // Shows catalogue text id in a message box owned by this window.
    void ShowMessage(UINT id, const char* caption, UINT style);

    QIcon icon;
    std::string beforeVersion;
    std::string afterVersion;
    DWORD lutImageSize = 0;
    std::unique_ptr<BYTE[]> lutImage;
    DWORD transferStart = 0;
    DWORD transferBudget = 0;
    CLutVersionTable versionTable;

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

// Copies the embedded binary resource into a new buffer that the caller owns. False, with
// size 0 and the buffer untouched, when there is none or it is empty.
bool LoadResourceData(WORD id, std::unique_ptr<BYTE[]>& buffer, DWORD& size);
