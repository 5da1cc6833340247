// Times successful presses of Download in the real main window against emulated printers, as
// the user sees them: from the click until the "Success!" box has been painted. It reports
// the wall time as a share of the waits the update must make (2550 ms: 50 for the status
// reply, 1000 before each version reply, 500 with the full bar) and the CPU time the tool
// itself spends. The first press of a process meets whatever the process has not prepared
// before, so it is reported apart from the later ones; each process of the run is a fresh
// copy of this program, so that the first press is measured as often as there are processes.
//
// Run by hand:  bin/download_benchmark [--unprepared] [PRESSES [PROCESSES]]
// (default 5 presses in each of 5 processes; --unprepared leaves out the start-up's
// preparation of the first press, to show what it saves).
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/resources.h"
#include "res/built_in_resources.h"
#include "tests/benchmark/press_driver.h"
#include "tests/support/child_process.h"
#include "tests/support/emulated_printer.h"

namespace {

constexpr double kWaitsMs = 2550.0;
constexpr double kWallGoal = 1.01;
constexpr double kCpuGoalMs = 30.0;

// A process of the run is started with this first argument, then the number of presses and
// whether it prepares; it prints what the preparation took on a line "prepared WALL_MS CPU_MS",
// then each press on a line "press WALL_MS CPU_MS".
constexpr const char* kProcessFlag = "--one-process";

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

int RunPresses(int argc, char** argv, int presses, bool unprepared) {
    UseProgramResources(BuiltInResources());
    QApplication application(argc, argv);
    PressDriver driver(unprepared);
    if (!driver.Ready()) {
        std::fprintf(stderr, "download_benchmark: the device library cannot be bound\n");
        return 1;
    }
    std::printf("prepared %.3f %.3f\n", driver.Preparation().wallMs, driver.Preparation().cpuMs);
    TestDeviceRoot root;
    for (int i = 0; i < presses; ++i) {
        EmulatorProcess printer(root, "bench-" + std::to_string(i), {});
        if (!printer.WaitAttached()) {
            std::fprintf(stderr, "download_benchmark: the emulator did not attach\n");
            return 1;
        }
        const PressResult press = driver.Press();
        printer.Process().Signal(SIGTERM);
        printer.Process().WaitForExit(std::chrono::seconds(5));
        if (press.caption != "Success!") {
            std::fprintf(stderr, "download_benchmark: press %d ended with \"%s\"\n", i + 1,
                         press.caption.c_str());
            return 1;
        }
        std::printf("press %.3f %.3f\n", press.wallMs, press.cpuMs);
        std::fflush(stdout);
    }
    return 0;
}

struct Figures {
    std::vector<double> wallMs;
    std::vector<double> cpuMs;

    void Print(const char* what) const {
        if (wallMs.empty()) {
            return;
        }
        const double wall = Median(wallMs);
        const double cpu = Median(cpuMs);
        std::printf(
            "%s, median of %zu: %.1f ms wall, %.4f of the waits (goal <= %.2f: %s), %.1f ms "
            "CPU (goal <= %.0f: %s)\n",
            what, wallMs.size(), wall, wall / kWaitsMs, kWallGoal,
            wall / kWaitsMs <= kWallGoal ? "met" : "MISSED", cpu, kCpuGoalMs,
            cpu <= kCpuGoalMs ? "met" : "MISSED");
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 3 && std::strcmp(argv[1], kProcessFlag) == 0) {
        return RunPresses(argc, argv, std::max(1, std::atoi(argv[2])),
                          std::strcmp(argv[3], "unprepared") == 0);
    }
    int next = 1;
    const bool unprepared = argc > next && std::strcmp(argv[next], "--unprepared") == 0;
    next += unprepared ? 1 : 0;
    const int presses = argc > next ? std::max(1, std::atoi(argv[next])) : 5;
    const int processes = argc > next + 1 ? std::max(1, std::atoi(argv[next + 1])) : 5;

    std::string scratch =
        (std::filesystem::temp_directory_path() / "lut-benchmark-XXXXXX").string();
    if (mkdtemp(scratch.data()) == nullptr) {
        std::perror("download_benchmark: a directory for the output of its processes");
        return 1;
    }
    Figures preparation;
    Figures first;
    Figures later;
    int status = 0;
    for (int p = 1; p <= processes && status == 0; ++p) {
        const std::string output = scratch + "/process-" + std::to_string(p);
        ChildOptions options;
        options.arguments = {std::filesystem::read_symlink("/proc/self/exe").string(), kProcessFlag,
                             std::to_string(presses), unprepared ? "unprepared" : "prepared"};
        options.outputFile = output;
        ChildProcess process(options, output + ".err");
        const bool ended = process.WaitForExit(std::chrono::seconds(30 + presses * 10));
        std::istringstream lines(ReadWholeFile(output));
        int press = 0;
        for (std::string line; std::getline(lines, line);) {
            double wall = 0;
            double cpu = 0;
            if (!unprepared && std::sscanf(line.c_str(), "prepared %lf %lf", &wall, &cpu) == 2) {
                preparation.wallMs.push_back(wall);
                preparation.cpuMs.push_back(cpu);
                continue;
            }
            if (std::sscanf(line.c_str(), "press %lf %lf", &wall, &cpu) != 2) {
                continue;
            }
            ++press;
            std::printf("process %d, press %d: %.1f ms wall (%.4f of the waits), %.1f ms CPU\n", p,
                        press, wall, wall / kWaitsMs, cpu);
            Figures& figures = press == 1 ? first : later;
            figures.wallMs.push_back(wall);
            figures.cpuMs.push_back(cpu);
        }
        if (!ended || !WIFEXITED(process.Status()) || WEXITSTATUS(process.Status()) != 0 ||
            press != presses) {
            std::fprintf(stderr, "download_benchmark: process %d failed\n%s", p,
                         ReadWholeFile(output + ".err").c_str());
            status = 1;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    if (!preparation.wallMs.empty()) {
        std::printf(
            "preparation once the window is shown, median of %zu: %.1f ms wall, %.1f ms CPU\n",
            preparation.wallMs.size(), Median(preparation.wallMs), Median(preparation.cpuMs));
    }
    first.Print("first press of a process");
    later.Print("later presses");
    return status;
}
