// One data frame of the largest size plus one version request and its reply, through the
// device library to an emulated printer and back, over real sockets.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/system/files.h"
#include "printer_ids.h"
#include "tests/support/emulated_printer.h"
#include "usb/usb_library.h"

namespace {

// Times two writes and one read over a pair of pipe handles that stay open for the whole timed
// loop. The constructor waits for the emulator, binds the library, sets the vendor before the
// product and then opens both pipes. A failure on the way leaves a handle invalid, which Ready
// reports and the benchmark turns into a skip. main has to set the emulator's directory before the
// benchmarks run.
class OpenPrinter {
  public:
    OpenPrinter() : emulator(root, "printer") {
        // The library object outlives this one and the benchmark function can be called several
        // times, so binding is skipped once a module is loaded.
        if (!emulator.WaitAttached() ||
            (usbLibrary.module == nullptr && !usbLibrary.Bind("Velqport.dll")) ||
            usbLibrary.setVenderID(LUT_PRINTER_VENDOR_ID) == 0) {
            return;
        }
        const std::uint16_t product = LUT_PRINTER_PRODUCT_ID;
        usbLibrary.setProductID(&product, 1);
        toPrinter = usbLibrary.usbOpenBulk("PIPE00", 0);
        fromPrinter = usbLibrary.usbOpenBulk("PIPE01", 0);
    }
    ~OpenPrinter() {
        CloseHandle(toPrinter);
        CloseHandle(fromPrinter);
    }
    bool Ready() const {
        return toPrinter != INVALID_HANDLE_VALUE && fromPrinter != INVALID_HANDLE_VALUE;
    }

    // Declared before the emulator, which is constructed from it: the root is made first and
    // destroyed last.
    TestDeviceRoot root;
    EmulatorProcess emulator;
    HANDLE toPrinter = INVALID_HANDLE_VALUE;
    HANDLE fromPrinter = INVALID_HANDLE_VALUE;
};

void DataFrameAndVersionRoundTrip(benchmark::State& state) {
    OpenPrinter printer;
    if (!printer.Ready()) {
        state.SkipWithError("no emulated printer");
        return;
    }
    const auto frame = printer_bytes::DataFrameWithName(0x12, 1552, "SLTCX272");
    const auto request = printer_bytes::kVersionRequest;
    std::uint8_t reply[124];
    for (auto _ : state) {
        DWORD moved = 0;
        // The conditions run in order, so the reply is read only after both writes went through
        // whole; a short transfer counts as a failure too.
        if (!WriteFile(printer.toPrinter, frame.data(), 2064, &moved, nullptr) || moved != 2064 ||
            !WriteFile(printer.toPrinter, request.data(), 6, &moved, nullptr) || moved != 6 ||
            !ReadFile(printer.fromPrinter, reply, sizeof(reply), &moved, nullptr) ||
            moved != sizeof(reply)) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("a transfer failed");
            break;
        }
        benchmark::DoNotOptimize(reply);
    }
}

// Wall time, because the emulator works in another process whose processor time this thread's
// clock would miss.
BENCHMARK(DataFrameAndVersionRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The emulator sits beside this program in the build's bin/.
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        // The final 0 keeps a directory the caller has already set.
        setenv("LUT_TEST_BIN_DIR", self.parent_path().c_str(), 0);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
