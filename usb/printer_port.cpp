/*
 * Holds the pipe handles of the printer at index 0 and moves data through them in single
 * synchronous calls. Open selects the model and then gets both pipes or keeps neither. Write and
 * Read share one helper that turns each outcome into a byte count and, on failure, a code in
 * lastError. Among these methods only a successful Open resets that code, so judge a transfer by
 * its count.
 */
#include "usb/printer_port.h"

#include "platform/system/clock.h"
#include "platform/system/files.h"
#include "printer_ids.h"
#include "usb/usb_library.h"

namespace {

bool IsOpen(HANDLE handle) {
    return handle != INVALID_HANDLE_VALUE;
}

// Resetting the caller's handle makes a second close harmless, as when the destructor runs after
// Close.
void CloseIfOpen(HANDLE& handle) {
    if (IsOpen(handle)) {
        CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
}

// One synchronous platform call for the whole buffer; the count moved is the result. A
// closed pipe, a failed call or a short count leaves its code; a complete transfer none.
template <typename PlatformCall>
DWORD OneTransfer(HANDLE handle, DWORD count, std::int32_t& lastError, PlatformCall call) {
    if (!IsOpen(handle)) {
        lastError = kPortNotOpen;
        return 0;
    }
    DWORD transferred = 0;
    if (!call(transferred)) {
        lastError = kPortTransferFailed;
        return 0;
    }
    // A short transfer still reports what was moved: 200 of 512 bytes returns 200 and leaves
    // kPortTransferFailed. A failed call returns 0.
    if (transferred != count) {
        lastError = kPortTransferFailed;
    }
    return transferred;
}

}  // namespace

CPrinterPort::CPrinterPort() : vendorId(LUT_PRINTER_VENDOR_ID), productId(LUT_PRINTER_PRODUCT_ID) {}

CPrinterPort::~CPrinterPort() {
    CloseIfOpen(writeHandle);
    CloseIfOpen(readHandle);
    CloseIfOpen(controlHandle);
}

bool CPrinterPort::SelectPrinterModel() {
    if (usbLibrary.setVenderID == nullptr || usbLibrary.setVenderID(vendorId) == 0) {
        // The null test covers a library that was never bound; the calls after it rely on Bind
        // having succeeded.
        return false;
    }
    usbLibrary.setProductID(&productId, 1);
    return true;
}

std::int32_t CPrinterPort::CountPrinters() {
    if (!SelectPrinterModel()) {
        return 0;
    }
    std::int32_t index = 0;
    for (;;) {
        const auto device = static_cast<std::uint32_t>(index);
        // The probe uses handles of its own and closes them before the next index. All three opens
        // are tried before the result is judged, so a partial set is closed too. If indices 0 and
        // 1 open fully and 2 does not, the result is 2, and later indices are not tried.
        HANDLE control = usbLibrary.usbOpenCont(device, 0);
        HANDLE toPrinter = usbLibrary.usbOpenBulk(kWritePipeName, device);
        HANDLE fromPrinter = usbLibrary.usbOpenBulk(kReadPipeName, device);
        const bool allOpen = IsOpen(control) && IsOpen(toPrinter) && IsOpen(fromPrinter);
        CloseIfOpen(toPrinter);
        CloseIfOpen(fromPrinter);
        CloseIfOpen(control);
        if (!allOpen) {
            return index;
        }
        ++index;
    }
}

bool CPrinterPort::Open() {
    // An open connection is refused rather than replaced, and its handles stay usable.
    if (IsOpen(writeHandle) || IsOpen(readHandle)) {
        lastError = kPortNotOpen;
        return false;
    }
    if (!SelectPrinterModel()) {
        lastError = kPortNotOpen;
        return false;
    }
    writeHandle = usbLibrary.usbOpenBulk(kWritePipeName, 0);
    readHandle = usbLibrary.usbOpenBulk(kReadPipeName, 0);
    if (IsOpen(writeHandle) && IsOpen(readHandle)) {
        lastError = kPortOk;
        spareWord = 0;
        return true;
    }
    // One pipe may have opened. Left open, it would make the next Open refuse.
    Close();
    lastError = kPortOpenFailed;
    return false;
}

bool CPrinterPort::Close() {
    CloseIfOpen(writeHandle);
    CloseIfOpen(readHandle);
    return true;
}

DWORD CPrinterPort::Write(const void* buffer, DWORD count) {
    const DWORD start = trafficObserver != nullptr ? GetTickCount() : 0;
    const DWORD moved = OneTransfer(writeHandle, count, lastError, [&](DWORD& transferred) {
        return WriteFile(writeHandle, buffer, count, &transferred, nullptr);
    });
    if (trafficObserver != nullptr) {
        // The observer also hears of failed and refused transfers, with 0 bytes moved. The
        // unsigned subtraction holds when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
        // ms.
        trafficObserver->Transferred(true, buffer, count, moved, GetTickCount() - start);
    }
    return moved;
}

DWORD CPrinterPort::Read(void* buffer, DWORD count) {
    const DWORD start = trafficObserver != nullptr ? GetTickCount() : 0;
    const DWORD moved = OneTransfer(readHandle, count, lastError, [&](DWORD& transferred) {
        return ReadFile(readHandle, buffer, count, &transferred, nullptr);
    });
    if (trafficObserver != nullptr) {
        trafficObserver->Transferred(false, buffer, count, moved, GetTickCount() - start);
    }
    return moved;
}

bool CPrinterPort::IsPipeOpen(std::int32_t selector) const {
    switch (selector) {
        case kWritePipe:
            return IsOpen(writeHandle);
        case kReadPipe:
            return IsOpen(readHandle);
        default:
            return false;
    }
}
