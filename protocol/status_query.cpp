/*
 * Asks the printer for its state in fixed frames over an open port and repeats the question while
 * the reply says busy. PollStatus sends one command, then loops over QueryStatus, which builds on
 * WriteFrame and ReadFrame. Each failing step stores its code in errorCode before returning false,
 * and PollStatus relies on that to return the cause.
 */
#include "protocol/status_query.h"

#include <array>

#include "platform/system/clock.h"
#include "protocol/frame_codec.h"

bool CStatusQuery::WriteFrame(CPrinterPort& port, const BYTE* buffer, DWORD length) {
    if (port.Write(buffer, length) != length) {
        errorCode = port.lastError;
        return false;
    }
    return true;
}

bool CStatusQuery::ReadFrame(CPrinterPort& port, BYTE* buffer, DWORD length) {
    if (port.Read(buffer, length) != length) {
        errorCode = port.lastError;
        return false;
    }
    return true;
}

bool CStatusQuery::SendEwuCommand(CPrinterPort& port) {
    if (!port.IsPipeOpen(kWritePipe)) {
        errorCode = kQueryPipeNotOpen;
        return false;
    }
    return WriteFrame(port, frames::kEwuCommand.data(), frames::kEwuCommand.size());
}

bool CStatusQuery::QueryStatus(CPrinterPort& port, PrinterStatus& status) {
    // Without a read pipe the reply could never be taken: send nothing.
    if (!port.IsPipeOpen(kWritePipe) || !port.IsPipeOpen(kReadPipe)) {
        errorCode = kQueryPipeNotOpen;
        return false;
    }
    if (!WriteFrame(port, frames::kStatusRequest.data(), frames::kStatusRequest.size())) {
        return false;
    }
    // The reply is read in a single attempt with no retry, so the printer gets its time before the
    // read.
    Sleep(kStatusReplyDelayMs);
    std::array<BYTE, frames::kStatusReplyLength> reply{};
    if (!ReadFrame(port, reply.data(), reply.size())) {
        return false;
    }
    const auto decoded = DecodeStatusReply(reply);
    if (!decoded) {
        errorCode = kQueryBadReply;
        return false;
    }
    status = *decoded;
    return true;
}

std::int32_t CStatusQuery::PollStatus(CPrinterPort& port, PrinterStatus& status, DWORD limit,
                                      const BusyObserver& onBusy) {
    if (!SendEwuCommand(port)) {
        return errorCode;
    }
    const DWORD start = GetTickCount();
    for (;;) {
        if (!QueryStatus(port, status)) {
            return errorCode;
        }
        if (status.busy == 0) {
            return kPollReady;
        }
        // The unsigned difference is the elapsed time even when the counter has wrapped
        // since the start, so a wrap alone is no reason to give up.
        const DWORD elapsed = GetTickCount() - start;
        // Runs before the limit test, so the observer also hears of the busy reply that ends the
        // poll.
        if (onBusy) {
            onBusy(elapsed, limit);
        }
        // Tested only after a busy reply, so even a limit of 0 allows one query. With a limit of
        // 1000 and instant transfers, replies come at about 50, 600 and 1150 ms, and the third
        // gives up.
        if (elapsed >= limit) {
            return kPollStillBusy;
        }
        Sleep(kPollPauseMs);
    }
}
