// A scripted printer that takes a whole update, for the update's tests: it answers the
// status request with "ready" and the version requests in turn with the versions given,
// and its frames are sorted into kinds by the test's own reading of them.
#pragma once

#include <string>
#include <vector>

#include "tests/support/lut_test_names.h"
#include "tests/support/printer_bytes.h"
#include "tests/support/scripted_usb.h"

namespace scripted_printer {

using printer_bytes::IsDataFrame;
using printer_bytes::kDataHeaderLength;

inline std::vector<std::string> PackageNames() {
    return {kPackageNames.begin(), kPackageNames.end()};
}

// Names a printer holds before the update; only the first is set.
inline std::vector<std::string> OlderNames() {
    return {"SLTA7170"};
}

inline std::vector<Bytes> DataFrames(const ScriptedDevice& printer) {
    std::vector<Bytes> data;
    for (const Bytes& frame : printer.frames) {
        if (IsDataFrame(frame)) {
            data.push_back(frame);
        }
    }
    return data;
}

inline std::vector<Bytes> OlderThenPackageVersions() {
    return {printer_bytes::VersionReply(OlderNames()), printer_bytes::VersionReply(PackageNames())};
}

// One printer that answers every status request with statusReply (ready unless given) and
// the version requests in turn with versionReplies, the last one repeating.
inline ScriptedDevice& AttachPrinter(
    ScriptedUsb& usb, Bytes statusReply,
    std::vector<Bytes> versionReplies = OlderThenPackageVersions()) {
    usb.Attach(1);
    ScriptedDevice& printer = usb.Device(0);
    printer.Answer(printer_bytes::kStatusRequest, {std::move(statusReply)});
    printer.Answer(printer_bytes::kVersionRequest, std::move(versionReplies));
    return printer;
}

// One printer, ready, that reports the older versions first and the package's afterwards.
inline ScriptedDevice& AttachReadyPrinter(
    ScriptedUsb& usb, std::vector<Bytes> versionReplies = OlderThenPackageVersions()) {
    return AttachPrinter(usb, printer_bytes::ReadyReply(), std::move(versionReplies));
}

// Runs fn when the n-th frame that matches arrives (n from 1).
template <typename Match, typename Fn>
void OnNthFrame(ScriptedDevice& printer, int n, Match match, Fn fn) {
    printer.OnFrame(
        [count = 0, n, match, fn](ScriptedDevice& device, std::span<const BYTE> frame) mutable {
            if (match(Bytes(frame.begin(), frame.end())) && ++count == n) {
                fn(device);
            }
        });
}

inline bool IsVersionRequest(const Bytes& frame) {
    return frame == printer_bytes::kVersionRequest;
}
inline bool IsStatusRequest(const Bytes& frame) {
    return frame == printer_bytes::kStatusRequest;
}

}  // namespace scripted_printer
