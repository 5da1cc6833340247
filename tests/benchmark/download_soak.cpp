// Presses Download many times in a row against emulated printers, alternating a successful
// update, a printer that is already up to date and one that is printing, and reports the
// outcomes and what the tool holds (memory, open descriptors, top-level windows) at the
// start, after the first round and at the end; these must stay flat, since every press
// destroys its progress window and connection. (Qt's own pool of worker threads may grow by
// a few threads, each with a descriptor of its own, up to its limit; they end when idle.)
// Run by hand: scripts/soak.sh [PRESSES]
#include <signal.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/system/resources.h"
#include "res/built_in_resources.h"
#include "tests/benchmark/press_driver.h"
#include "tests/support/emulated_printer.h"

namespace {

struct Holdings {
    long residentKiB = 0;
    long descriptors = 0;
    long topLevelWindows = 0;
    long threads = 0;
};

Holdings Measure() {
    Holdings now;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            now.residentKiB = std::atol(line.c_str() + 6);
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++now.descriptors;
    }
    now.topLevelWindows = QApplication::topLevelWidgets().size();
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++now.threads;
    }
    return now;
}

void Print(const char* when, const Holdings& holdings) {
    std::printf("%-22s memory %6ld KiB, %3ld descriptors, %ld threads, %ld top-level windows\n",
                when, holdings.residentKiB, holdings.descriptors, holdings.threads,
                holdings.topLevelWindows);
}

struct Kind {
    const char* name;
    std::vector<std::string> options;
    const char* expectedCaption;
};

}  // namespace

int main(int argc, char** argv) {
    const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    UseProgramResources(BuiltInResources());
    QApplication application(argc, argv);
    PressDriver driver;
    if (!driver.Ready()) {
        std::fprintf(stderr, "download_soak: the device library cannot be bound\n");
        return 1;
    }
    TestDeviceRoot root;
    const Kind kinds[] = {
        {"success", {}, "Success!"},
        {"already up to date", {"--up-to-date"}, "Version Check"},
        {"printing", {"--printing"}, "Error"},
    };

    const Holdings start = Measure();
    Holdings afterFirstRound;
    std::map<std::string, int> outcomes;
    int unexpected = 0;
    for (int i = 0; i < presses; ++i) {
        const Kind& kind = kinds[i % 3];
        EmulatorProcess printer(root, "soak-" + std::to_string(i), kind.options);
        if (!printer.WaitAttached()) {
            std::fprintf(stderr, "download_soak: the emulator did not attach\n");
            return 1;
        }
        const std::string caption = driver.Press().caption;
        printer.Process().Signal(SIGTERM);
        printer.Process().WaitForExit(std::chrono::seconds(5));
        ++outcomes[std::string(kind.name) + ": \"" + caption + "\""];
        if (caption != kind.expectedCaption) {
            ++unexpected;
        }
        if (i == 2) {
            afterFirstRound = Measure();
        }
    }
    const Holdings end = Measure();

    std::printf("%d presses\n", presses);
    for (const auto& [outcome, count] : outcomes) {
        std::printf("  %4d  %s\n", count, outcome.c_str());
    }
    Print("at the start:", start);
    if (presses > 2) {
        Print("after the first round:", afterFirstRound);
    }
    Print("at the end:", end);
    return unexpected == 0 ? 0 : 1;
}
