// Soak runs, by hand:
//   velqport_soak emulator [REQUESTS]  status requests to an emulator from a host that reads
//                                      slowly; the emulator's memory at start and end
//   velqport_soak library [CYCLES]     open, write, read and close through the device
//                                      library; memory and descriptors at start and end
// Ends with status 1 when a transfer fails or a figure grows past its bound.
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/system/files.h"
#include "printer_ids.h"
#include "tests/support/emulated_printer.h"
#include "usb/usb_library.h"

namespace {

// Resident memory of the process in KiB.
long ResidentKiB(pid_t pid) {
    // The file is read word by word: the number follows the word "VmRSS:", and the unit after it
    // is left unread.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string word;
    while (status >> word) {
        if (word == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
    }
    // The status file could not be read, or holds no such line.
    return -1;
}

// The iterator holds a descriptor on the directory while it runs, and that one is counted too. It
// is in the start and the end figure alike, so comparing them stays exact.
long OpenDescriptors() {
    long count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// Two threads share one emulator: the writer sends requests on PIPE00 while this thread takes the
// replies from PIPE01. Returns 1 when a transfer fails or the highest memory figure passes the
// bound.
int SoakEmulator(long requests) {
    TestDeviceRoot root;
    EmulatorProcess emulator(root, "soak");
    if (!emulator.WaitAttached()) {
        std::fprintf(stderr, "the emulator did not attach\n");
        return 1;
    }
    const pid_t pid = emulator.Process().Pid();
    const long start = ResidentKiB(pid);
    std::printf("emulator: %ld status requests, resident memory at start %ld KiB\n", requests,
                start);
    RawConnection toPrinter(emulator.DevicePath() / "PIPE00");
    RawConnection fromPrinter(emulator.DevicePath() / "PIPE01");
    // Set by whichever side fails first; the other sees it at its next round and stops, so neither
    // runs through the remaining requests.
    std::atomic<bool> failed{false};
    std::atomic<long> peak{start};
    // The writer sends as fast as the printer takes frames; the reader lags behind it.
    std::thread writer([&] {
        const auto frame = printer_bytes::kStatusRequest;
        for (long i = 0; i < requests && !failed; ++i) {
            if (!toPrinter.Send(frame)) {
                std::fprintf(stderr, "request %ld could not be sent\n", i);
                failed = true;
            }
        }
    });
    for (long i = 0; i < requests && !failed; ++i) {
        const auto reply = fromPrinter.Receive();
        // A status reply is one message of 19 bytes.
        if (!reply || reply->size() != 19) {
            std::fprintf(stderr, "reply %ld missing or wrong\n", i);
            failed = true;
            break;
        }
        // The pause of 1 ms after every thousandth reply makes the reader lag, so that replies
        // pile up on the emulator's side.
        if (i % 1000 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Reading /proc is kept rare: a million requests give ten samples, at replies 0, 100000
        // and so on up to 900000.
        if (i % 100000 == 0) {
            peak = std::max(peak.load(), ResidentKiB(pid));
        }
    }
    // Must come before the thread object is destroyed and before failed is read for the result,
    // since the writer may still set it.
    writer.join();
    const long end = ResidentKiB(pid);
    peak = std::max(peak.load(), end);
    std::printf("emulator: resident memory at end %ld KiB, highest seen %ld KiB\n", end,
                peak.load());
    // The bound is absolute, 8192 KiB, whatever the figure at start was.
    return failed || peak > 8 * 1024 ? 1 : 0;
}

// One whole use of the device library: select the printer by its identifiers, open its three
// channels, send a status request, read the reply and close. The library must be bound before.
bool OneCycle() {
    if (usbLibrary.setVenderID(LUT_PRINTER_VENDOR_ID) == 0) {
        return false;
    }
    const std::uint16_t product = LUT_PRINTER_PRODUCT_ID;
    usbLibrary.setProductID(&product, 1);
    HANDLE control = usbLibrary.usbOpenCont(0, 0);
    HANDLE toPrinter = usbLibrary.usbOpenBulk("PIPE00", 0);
    HANDLE fromPrinter = usbLibrary.usbOpenBulk("PIPE01", 0);
    bool good = control != INVALID_HANDLE_VALUE && toPrinter != INVALID_HANDLE_VALUE &&
                fromPrinter != INVALID_HANDLE_VALUE;
    if (good) {
        const auto frame = printer_bytes::kStatusRequest;
        unsigned char reply[64];
        DWORD moved = 0;
        // The order matters: the read is tried only after all 9 bytes of the request went out, and
        // moved is used again, first for the bytes written, then for the bytes read.
        good =
            WriteFile(toPrinter, frame.data(), static_cast<DWORD>(frame.size()), &moved, nullptr) &&
            moved == frame.size() && ReadFile(fromPrinter, reply, sizeof(reply), &moved, nullptr) &&
            moved == 19;
    }
    // Runs after a failure too, so that a cycle in which only some channels opened leaves no
    // handle behind.
    for (HANDLE handle : {control, toPrinter, fromPrinter}) {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
    return good;
}

int SoakLibrary(long cycles) {
    // Declared before the emulator, so it sets the environment the emulator starts with, and is
    // destroyed after the emulator has been killed.
    TestDeviceRoot root;
    EmulatorProcess emulator(root, "soak");
    if (!emulator.WaitAttached() || !usbLibrary.Bind("Velqport.dll")) {
        std::fprintf(stderr, "no emulator, or the device library cannot be bound\n");
        return 1;
    }
    // A first cycle, so that what is made once (the library's own state) is counted at start.
    if (!OneCycle()) {
        std::fprintf(stderr, "the first cycle failed\n");
        return 1;
    }
    const long memory = ResidentKiB(getpid());
    const long descriptors = OpenDescriptors();
    const long emulatorMemory = ResidentKiB(emulator.Process().Pid());
    std::printf(
        "library: %ld cycles; at start %ld KiB resident, %ld descriptors open; emulator "
        "%ld KiB\n",
        cycles, memory, descriptors, emulatorMemory);
    for (long i = 0; i < cycles; ++i) {
        if (!OneCycle()) {
            std::fprintf(stderr, "cycle %ld failed\n", i);
            return 1;
        }
    }
    const long memoryAfter = ResidentKiB(getpid());
    const long descriptorsAfter = OpenDescriptors();
    const long emulatorAfter = ResidentKiB(emulator.Process().Pid());
    std::printf("library: at end %ld KiB resident, %ld descriptors open; emulator %ld KiB\n",
                memoryAfter, descriptorsAfter, emulatorAfter);
    // Descriptors must match exactly, as one leaked per cycle would add up. Memory may grow by
    // 1024 KiB in either process: from 5000 KiB, 6024 passes and 6025 fails.
    return descriptorsAfter != descriptors || memoryAfter > memory + 1024 ||
                   emulatorAfter > emulatorMemory + 1024
               ? 1
               : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    // Text that is no number gives 0, and a count of 0 or below selects the default of the mode.
    const long count = argc > 2 ? std::atol(argv[2]) : 0;
    if (const char* self = argc > 0 ? argv[0] : nullptr) {
        // The emulator lies beside this program.
        setenv("LUT_TEST_BIN_DIR", fs::absolute(self).parent_path().c_str(), 0);
    }
    if (mode == "emulator") {
        return SoakEmulator(count > 0 ? count : 1000000);
    }
    if (mode == "library") {
        return SoakLibrary(count > 0 ? count : 10000);
    }
    std::fprintf(stderr, "usage: velqport_soak emulator|library [COUNT]\n");
    // Distinct from status 1, which reports a failed run.
    return 2;
}
