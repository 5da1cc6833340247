// Times successful presses of Download in the real main window against emulated printers:
// the wall time as a share of the waits the update must make (2550 ms: 50 for the status
// reply, 1000 before each version reply, 500 with the full bar), and the CPU time the tool
// itself spends on a press. Run by hand:  bin/download_benchmark [PRESSES]
#include <signal.h>
#include <time.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/resources.h"
#include "res/built_in_resources.h"
#include "tests/benchmark/press_driver.h"
#include "tests/support/emulated_printer.h"

namespace {

constexpr double kWaitsMs = 2550.0;

double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    UseProgramResources(BuiltInResources());
    QApplication application(argc, argv);
    PressDriver driver;
    if (!driver.Ready()) {
        std::fprintf(stderr, "download_benchmark: the device library cannot be bound\n");
        return 1;
    }
    TestDeviceRoot root;

    std::vector<double> ratios;
    std::vector<double> cpuMs;
    for (int i = 0; i < presses; ++i) {
        EmulatorProcess printer(root, "bench-" + std::to_string(i), {});
        if (!printer.WaitAttached()) {
            std::fprintf(stderr, "download_benchmark: the emulator did not attach\n");
            return 1;
        }
        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = ProcessCpuMs();
        const std::string caption = driver.Press();
        const double cpu = ProcessCpuMs() - cpuStart;
        const double wall =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart)
                .count();
        printer.Process().Signal(SIGTERM);
        printer.Process().WaitForExit(std::chrono::seconds(5));
        if (caption != "Success!") {
            std::fprintf(stderr, "download_benchmark: press %d ended with \"%s\"\n", i + 1,
                         caption.c_str());
            return 1;
        }
        ratios.push_back(wall / kWaitsMs);
        cpuMs.push_back(cpu);
        std::printf("press %d: %.1f ms wall (%.4f of the waits), %.1f ms CPU\n", i + 1, wall,
                    wall / kWaitsMs, cpu);
    }
    std::printf(
        "median of %d presses: %.4f of the waits (goal <= 1.01), %.1f ms CPU (goal <= 30)\n",
        presses, Median(ratios), Median(cpuMs));
    return 0;
}
