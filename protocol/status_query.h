// One status check of the printer: the EWU command, status queries and the poll that
// waits for the printer to stop being busy. The cause of the last failure is left in
// errorCode, which nothing resets.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/system/types.h"
#include "protocol/lut_version_record.h"
#include "usb/printer_port.h"

// Results of PollStatus, and the codes left in errorCode.
constexpr std::int32_t kPollReady = 0;
constexpr std::int32_t kPollStillBusy = 203;
constexpr std::int32_t kQueryPipeNotOpen = kPortNotOpen;            // 1
constexpr std::int32_t kQueryBadReply = 1;                          // reply without the magic
constexpr std::int32_t kQueryTransferFailed = kPortTransferFailed;  // 101

// The pause between two status queries, and the printer's time to answer one.
constexpr DWORD kPollPauseMs = 500;
constexpr DWORD kStatusReplyDelayMs = 50;

class CStatusQuery {
  public:
    CStatusQuery() = default;
    virtual ~CStatusQuery() = default;

    // One transfer of the whole buffer; on a short count the connection's code is copied
    // into errorCode.
    bool WriteFrame(CPrinterPort& port, const BYTE* buffer, DWORD length);
    bool ReadFrame(CPrinterPort& port, BYTE* buffer, DWORD length);

    // Needs only the write pipe; no reply is read.
    bool SendEwuCommand(CPrinterPort& port);
    // The status request, a pause for the printer, and its reply decoded into status.
    // Needs both pipes; status changes only when a valid reply arrived.
    bool QueryStatus(CPrinterPort& port, PrinterStatus& status);

    // Sends the EWU command, then queries until the printer is not busy or the limit (in
    // milliseconds from the end of the command) has run out at a busy reply. The result is
    // kPollReady, kPollStillBusy or the errorCode of the failure that ended the poll.
    // onBusy, when given, hears of each busy reply: the time since the end of the command,
    // and the limit.
    using BusyObserver = std::function<void(DWORD elapsed, DWORD limit)>;
    std::int32_t PollStatus(CPrinterPort& port, PrinterStatus& status, DWORD limit,
                            const BusyObserver& onBusy = {});

    std::int32_t errorCode = 0;
};
