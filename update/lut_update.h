// One update of the printer's LUTs: the checks, the transfer and the verification that a
// press of Download runs, and what it leaves for the front ends to show (the Before and
// After texts, the versions the printer held). What the user sees goes through the host,
// so the window and the console run this same code.
#pragma once

#include <string>

#include "platform/system/types.h"
#include "protocol/lut_version_record.h"
#include "update/ending_reasons.h"
#include "update/lut_image_copy.h"
#include "update/lut_version_table.h"
#include "update/update_host.h"
#include "update/update_report.h"

class CPrinterPort;

class CLutUpdate {
  public:
    explicit CLutUpdate(UpdateHost& host);
    virtual ~CLutUpdate();
    CLutUpdate(const CLutUpdate&) = delete;
    CLutUpdate& operator=(const CLutUpdate&) = delete;

    // The state before the first update: the table filled, After showing the expected
    // first name. The host shows After itself, Before is left alone.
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

    // The Before text: the printer's first name as read before the transfer, or empty.
    const std::string& BeforeVersion() const { return beforeVersion; }
    // The After text: the expected first name, or the printer's as read after the transfer.
    const std::string& AfterVersion() const { return afterVersion; }
    // Whether After holds what the printer reported after the transfer, rather than the
    // expected name it shows until then.
    bool AfterReadBack() const { return afterReadBack; }
    // What the last press did. It reads so already while the message that ends the press is
    // shown, before the press has emptied the fields; a press that the host stopped just
    // before its first data frame ends as stopped before writing, nothing written and no message
    // shown.
    const UpdateReport& Report() const { return report; }
    // All fifteen names as the last check of the installed versions read them.
    const LutVersionRecord& InstalledVersions() const { return installedVersions; }

    // The expected versions: the name segment index must report (empty for the segments
    // that are not compared), whether a record holds them all, and a segment's frame code.
    std::string GetExpectedName(UINT index) const;
    bool IsUpToDate(const LutVersionRecord& record) const;
    BYTE SegmentCode(UINT index) const;

    // Waits milliseconds. With a progress display the wait is taken in steps (0 counting as
    // 100 ms), each followed by a move of the bar; without one it is a single sleep.
    static void WaitWithProgress(DWORD milliseconds, UpdateProgress* progress, DWORD step);

  private:
    // What one press holds between its steps. It is made when the press starts and goes
    // when it ends, so nothing of it reaches the next press.
    struct PressState {
        // Whether a failure empties Before: not once the printer has been found up to date.
        bool clearBefore = true;
        CLutImageCopy lutImage;
        DWORD transferStart = 0;
        // The time the data frames may take, in milliseconds, set when the image is loaded.
        DWORD transferBudget = 0;
        // The host has let writing begin: what goes to the printer from now on is data.
        bool writing = false;
    };
    using Steps = bool (CLutUpdate::*)(CPrinterPort&, PressState&);

    // Resets the fields, runs the steps on a connection of its own, then the failure path
    // when they failed and the common end; the result is that of Download and Check.
    UINT Press(Steps steps);
    // The update after the fields are reset: the printer count, the image, the open and
    // the checks of the printer, then the transfer, the verification and "Success!" under
    // a progress display. False when it ended in the failure path.
    bool RunUpdate(CPrinterPort& port, PressState& press);
    // The same checks without the image, up to the versions installed; false when the
    // check ended in a message.
    bool RunCheck(CPrinterPort& port, PressState& press);
    // The open, the marker file, the status and the installed versions.
    bool OpenAndCheckPrinter(CPrinterPort& port, bool& clearBefore);

    // The steps of one update; each check shows its own message and returns false.
    bool CheckPrinterCount(CPrinterPort& port);
    bool CheckPrinterStatus(CPrinterPort& port, bool evaluateFlags);
    bool CheckInstalledVersions(CPrinterPort& port, bool& clearBefore);
    // The image for this press and the budget of its transfer; false without a usable image.
    bool LoadLutImage(PressState& press) const;
    bool TransferSegments(CPrinterPort& port, UpdateProgress* progress, PressState& press);
    bool VerifyVersions(CPrinterPort& port, UpdateProgress* progress);
    // The version request, the printer's time to answer and its reply read into record;
    // false after showing notSentMessage (request not written) or 2004 (reply bad).
    bool AskVersions(CPrinterPort& port, UpdateProgress* progress, UINT notSentMessage,
                     LutVersionRecord& record);

    // The reason for the message when there is one to give, then the message.
    void ShowMessage(UINT id, EndingCause cause = EndingCause::None);
    // The report's ending, and the versions as that ending leaves them.
    void EndAs(RunEnding ending);
    void ShowVersions();
    void FailurePath(PressState& press);
    void CommonEnd();

    UpdateHost& host;
    CLutVersionTable versionTable;
    std::string beforeVersion;
    std::string afterVersion;
    bool afterReadBack = false;
    LutVersionRecord installedVersions{};
    UpdateReport report;
    // What the reason of a failure names, filled where it is found.
    EndingValues endingValues;
};
