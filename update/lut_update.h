// One update of the printer's LUTs and everything it holds between the steps: the Before
// and After texts, the copy of the LUT image, the transfer clock and the expected versions.
// What the user sees goes through the host, so the window and the console run this same
// code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/types.h"
#include "protocol/lut_version_record.h"
#include "update/ending_reasons.h"
#include "update/lut_version_table.h"
#include "update/update_host.h"

class CPrinterPort;

class CLutUpdate {
  public:
    explicit CLutUpdate(UpdateHost& host);
    virtual ~CLutUpdate();
    CLutUpdate(const CLutUpdate&) = delete;
    CLutUpdate& operator=(const CLutUpdate&) = delete;

    // The state before the first update: the table filled, After showing the expected
    // first name, no image held. The host shows After itself, Before is left alone.
    void Initialise();

    // One whole update, as one press of Download runs it. The result is the catalogue id of
    // the message that ended it, 0 when it ended without one.
    UINT Download();

    // What an update would find, without writing a data frame: the printer count, the open,
    // the status and the versions installed, with the same checks and messages as Download.
    // The result is 0 when the printer can take the update and needs it, otherwise the
    // catalogue id of the message that ended the check (the one of an update that is not
    // needed included).
    UINT Check();

    // The steps of one update; each check shows its own message and returns false.
    bool CheckPrinterCount(CPrinterPort& port);
    bool CheckPrinterStatus(CPrinterPort& port, bool evaluateFlags);
    bool CheckInstalledVersions(CPrinterPort& port, bool& clearBefore);
    bool TransferSegments(CPrinterPort& port, UpdateProgress* progress);
    bool VerifyVersions(CPrinterPort& port, UpdateProgress* progress);
    void WaitWithProgress(DWORD milliseconds, UpdateProgress* progress, DWORD step);

    // The LUT image and the expected versions.
    std::string GetExpectedName(UINT index) const;
    bool IsUpToDate(const LutVersionRecord& record) const;
    BYTE SegmentCode(UINT index) const;
    bool LoadLutImage();
    void FreeLutImage();

    std::string beforeVersion;
    // All fifteen names as the last check of the installed versions read them.
    LutVersionRecord installedVersions{};
    std::string afterVersion;
    // Whether After holds what the printer reported after the transfer, rather than the
    // expected name it shows until then.
    bool afterReadBack = false;
    DWORD lutImageSize = 0;
    std::unique_ptr<BYTE[]> lutImage;
    DWORD transferStart = 0;
    DWORD transferBudget = 0;
    CLutVersionTable versionTable;

  private:
    // Resets the fields, runs the steps on a connection of its own, then the failure path
    // when they failed and the common end; the result is that of Download and Check.
    UINT Press(bool (CLutUpdate::*steps)(CPrinterPort&, bool&));
    // Steps 4 to 16 of a press; false when it ended in the failure path.
    bool Run(CPrinterPort& port, bool& clearBefore);
    // Steps 4 to 9 of a press without the image; false when the check ended in a message.
    bool RunCheck(CPrinterPort& port, bool& clearBefore);
    // The version request, the printer's time to answer and its reply read into record;
    // false after showing notSentMessage (request not written) or 2004 (reply bad).
    bool AskVersions(CPrinterPort& port, UpdateProgress* progress, UINT notSentMessage,
                     LutVersionRecord& record);
    // Steps 6 to 9: open, the marker file, the status and the installed versions.
    bool OpenAndCheckPrinter(CPrinterPort& port, bool& clearBefore);
    // The reason for the message when there is one to give, then the message.
    void ShowMessage(UINT id, const char* caption, UINT style,
                     EndingCause cause = EndingCause::None);
    void ShowVersions();
    void FailurePath(bool clearBefore);
    void CommonEnd();

    UpdateHost& host;
    // The message that ended the current update, for its result.
    UINT endingMessage = 0;
    // What the reason of a failure names, filled where it is found.
    EndingValues endingValues;
};

// Copies the embedded binary resource into a new buffer that the caller owns. False, with
// size 0 and the buffer untouched, when there is none or it is empty.
bool LoadResourceData(WORD id, std::unique_ptr<BYTE[]>& buffer, DWORD& size);
