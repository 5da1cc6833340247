// The connection to one USB-attached printer of the supported model: counts the attached
// printers, opens the two bulk pipes of the first one and moves whole buffers through
// them, leaving the reason for the last failure in lastError.
#pragma once

#include <cstdint>

#include "platform/system/handle.h"
#include "platform/system/types.h"

struct LutVersionRecord;

// Codes left in lastError.
constexpr std::int32_t kPortOk = 0;
constexpr std::int32_t kPortNotOpen = 1;
constexpr std::int32_t kPortOpenFailed = 100;
constexpr std::int32_t kPortTransferFailed = 101;

// Selectors of IsPipeOpen.
constexpr std::int32_t kWritePipe = 0;
constexpr std::int32_t kReadPipe = 1;

// Told of every transfer on the pipes once it has ended, for a trace of the exchange.
class PortTrafficObserver {
  public:
    virtual ~PortTrafficObserver() = default;
    virtual void Transferred(bool toPrinter, const void* buffer, DWORD requested, DWORD moved,
                             DWORD milliseconds) = 0;
};

class CPrinterPort {
  public:
    CPrinterPort();
    virtual ~CPrinterPort();
    CPrinterPort(const CPrinterPort&) = delete;
    CPrinterPort& operator=(const CPrinterPort&) = delete;

    // The number of consecutive device indices, from 0, at which the control channel
    // and both pipes open. Leaves the pipes and lastError as they were.
    std::int32_t CountPrinters();
    // Opens both pipes of device index 0.
    bool Open();
    // Closes whichever pipe is open. Always true.
    bool Close();
    // One transfer of the whole buffer; the result is the number of bytes moved.
    DWORD Write(const void* buffer, DWORD count);
    DWORD Read(void* buffer, DWORD count);
    bool IsPipeOpen(std::int32_t selector) const;

    // The version request and its reply (defined with the other frames).
    bool SendVersionRequest();
    bool ReadVersionReply(LutVersionRecord& record);

    std::int32_t lastError = kPortOk;
    // None by default; the observer must outlive the transfers it is told of.
    PortTrafficObserver* trafficObserver = nullptr;
    HANDLE writeHandle = INVALID_HANDLE_VALUE;
    HANDLE readHandle = INVALID_HANDLE_VALUE;
    HANDLE controlHandle = INVALID_HANDLE_VALUE;
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::int32_t spareWord = 0;
    BYTE spareBuffer[256] = {};

  private:
    bool SelectPrinterModel();
};

// The pipe names of the device library.
inline constexpr const char* kWritePipeName = "PIPE00";
inline constexpr const char* kReadPipeName = "PIPE01";
