// Counting and opening printers through the device library with many virtual printers
// attached: the printer connection's count (a series of opens, index by index, until one
// fails) and its open of device 0, against 10 and 100 printers played in this process.
#include <benchmark/benchmark.h>

#include "platform/system/files.h"
#include "tests/support/emulated_printer.h"
#include "tests/support/fake_virtual_printers.h"
#include "usb/printer_port.h"
#include "usb/usb_library.h"

namespace {

class AttachedPrinters {
  public:
    explicit AttachedPrinters(int count) : printers(root.Root(), count) {}
    bool Ready() const {
        return printers.Ready() &&
               (usbLibrary.module != nullptr || usbLibrary.Bind("Velqport.dll"));
    }

  private:
    TestDeviceRoot root;
    FakeVirtualPrinters printers;
};

void CountPrinters(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    AttachedPrinters attached(count);
    if (!attached.Ready()) {
        state.SkipWithError("no printers");
        return;
    }
    CPrinterPort port;
    for (auto _ : state) {
        if (port.CountPrinters() != count) {
            state.SkipWithError("a printer was not counted");
            break;
        }
    }
}

void OpenFirstPrinter(benchmark::State& state) {
    AttachedPrinters attached(static_cast<int>(state.range(0)));
    if (!attached.Ready()) {
        state.SkipWithError("no printers");
        return;
    }
    CPrinterPort port;
    for (auto _ : state) {
        if (!port.Open()) {
            state.SkipWithError("the printer did not open");
            break;
        }
        port.Close();
    }
}

BENCHMARK(CountPrinters)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenFirstPrinter)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
