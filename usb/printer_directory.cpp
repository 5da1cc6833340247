/*
 * Walks the device library's indices from 0 until an identifier comes back empty, and keeps a copy
 * of the choice given to the library. That choice limits which printers the indices reach, so a
 * full listing lifts it, walks, and puts it back. One mutex covers the listing, the other walks
 * and Select, so none of them sees the choice half changed.
 */
#include "usb/printer_directory.h"

#include <cstdint>
#include <mutex>

#include "printer_ids.h"
#include "usb/usb_library.h"

namespace {

// The choice last made, so that listing every printer can lift it and put it back.
std::mutex choiceLock;
// Read and written only with choiceLock held; empty means that no printer is chosen.
std::string& Choice() {
    static std::string choice;
    return choice;
}

std::string IdentifierAt(std::uint32_t index) {
    const std::uint32_t length = usbLibrary.velqportDeviceId(index, nullptr, 0);
    if (length == 0) {
        return {};
    }
    // The extra character leaves room for a terminating zero: a reported length of 5 gives a
    // buffer of 6. The text is then cut at its first zero.
    std::string text(length + 1, '\0');
    usbLibrary.velqportDeviceId(index, text.data(), static_cast<std::uint32_t>(text.size()));
    text.resize(text.find('\0'));
    return text;
}

}  // namespace

bool PrinterDirectory::Available() {
    return usbLibrary.velqportDeviceId != nullptr && usbLibrary.velqportSelectDevice != nullptr &&
           usbLibrary.setVenderID != nullptr && usbLibrary.setProductID != nullptr;
}

std::vector<std::string> PrinterDirectory::AttachedIds() {
    std::vector<std::string> ids;
    if (!Available()) {
        return ids;
    }
    const std::lock_guard<std::mutex> lock(choiceLock);
    // The same model as the connection selects.
    if (usbLibrary.setVenderID(LUT_PRINTER_VENDOR_ID) == 0) {
        return ids;
    }
    const std::uint16_t product = LUT_PRINTER_PRODUCT_ID;
    usbLibrary.setProductID(&product, 1);
    const bool chosen = !Choice().empty();
    if (chosen) {
        usbLibrary.velqportSelectDevice("");
    }
    for (std::uint32_t index = 0;; ++index) {
        std::string id = IdentifierAt(index);
        if (id.empty()) {
            break;
        }
        ids.push_back(std::move(id));
    }
    // Without this, later opens at index 0 could reach a printer other than the chosen one. A new
    // early return after the choice is lifted would have the same effect.
    if (chosen) {
        usbLibrary.velqportSelectDevice(Choice().c_str());
    }
    return ids;
}

std::string PrinterDirectory::FirstId() {
    if (usbLibrary.velqportDeviceId == nullptr) {
        return {};
    }
    // Not while a listing has lifted the choice.
    const std::lock_guard<std::mutex> lock(choiceLock);
    return IdentifierAt(0);
}

PrinterDirectory::Holds PrinterDirectory::HeldPrinters() {
    Holds holds;
    if (usbLibrary.velqportDeviceId == nullptr) {
        return holds;
    }
    const std::lock_guard<std::mutex> lock(choiceLock);
    for (std::uint32_t index = 0;; ++index) {
        std::string id = IdentifierAt(index);
        if (id.empty()) {
            break;
        }
        ++holds.attached;
        // Printers are counted even when use cannot be told: three attached with the second in use
        // give attached 3 and one identifier.
        if (usbLibrary.velqportDeviceInUse != nullptr &&
            usbLibrary.velqportDeviceInUse(index) != 0) {
            holds.held.push_back(std::move(id));
        }
    }
    return holds;
}

bool PrinterDirectory::Select(const std::string& id) {
    if (!Available()) {
        return false;
    }
    const std::lock_guard<std::mutex> lock(choiceLock);
    if (usbLibrary.velqportSelectDevice(id.c_str()) == 0) {
        return false;
    }
    // Recorded only once the library has accepted it, so a refused identifier leaves the earlier
    // choice for AttachedIds to restore.
    Choice() = id;
    return true;
}
