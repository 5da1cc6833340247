// A USB printer under umockdev that behaves as the real one does, for tests that run whole
// updates: it keeps fifteen names, reports them, and takes each data frame's name as its
// segment's new version; while it is printing, it says so.
#pragma once

#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/printer_bytes.h"
#include "tests/usb_backend/scripted_usb_printer.h"
#include "update/lut_segments.h"

class PlayedPrinter {
  public:
    explicit PlayedPrinter(ScriptedUsbPrinter& printer) {
        names.fill("OLDNAME");
        printer.Answer([this](const Bytes& frame) -> std::vector<Bytes> {
            const std::lock_guard<std::mutex> guard(lock);
            if (frame == printer_bytes::kStatusRequest) {
                return {printing ? printer_bytes::StatusReply({{16, 0x01}})
                                 : printer_bytes::ReadyReply()};
            }
            if (frame == printer_bytes::kVersionRequest) {
                return {printer_bytes::VersionReply({names.begin(), names.end()})};
            }
            if (printer_bytes::IsDataFrame(frame) && frame.size() >= 16 + 512) {
                ++dataFrames;
                for (std::size_t index = 0; index < kLutSegments.size(); ++index) {
                    if (kLutSegments[index].code == frame[5]) {
                        const auto name = frame.end() - 16;
                        names[index] = std::string(name, name + 8).c_str();
                    }
                }
            }
            return {};
        });
    }

    void Printing(bool now) {
        const std::lock_guard<std::mutex> guard(lock);
        printing = now;
    }
    int DataFrames() const {
        const std::lock_guard<std::mutex> guard(lock);
        return dataFrames;
    }
    std::string Name(std::size_t segment) const {
        const std::lock_guard<std::mutex> guard(lock);
        return names[segment];
    }

  private:
    mutable std::mutex lock;
    std::array<std::string, kLutSegmentCount> names;
    int dataFrames = 0;
    bool printing = false;
};
