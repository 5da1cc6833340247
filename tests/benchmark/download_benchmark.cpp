// Times successful presses of Download in the real main window against emulated printers, as
// the user sees them: from the click until the "Success!" box has been painted. It reports
// the wall time as a share of the waits the update must make (2550 ms: 50 for the status
// reply, 1000 before each version reply, 500 with the full bar) and the CPU time the tool
// itself spends. The first press of a process meets whatever the process has not prepared
// before, so it is reported apart from the later ones; each process of the run is a fresh
// copy of this program, so that the first press is measured as often as there are processes.
// After each press the console program runs the same update on a fresh printer, so that the
// window's own share of a press is seen against the console's under the same load: the
// update's elapsed_ms as each writes it in the history, and the console's whole run.
//
// Run by hand:  bin/download_benchmark [--unprepared] [--window-manager PROGRAM]
//                                      [PRESSES [PROCESSES]]
// (default 5 presses in each of 5 processes; --unprepared leaves out the start-up's
// preparation of the first press, to show what it saves; --window-manager starts PROGRAM,
// such as openbox, on the display for the run, as a desktop has one, and ends it after).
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
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/resources.h"
#include "res/built_in_resources.h"
#include "tests/benchmark/press_driver.h"
#include "tests/benchmark/window_manager.h"
#include "tests/support/child_process.h"
#include "tests/support/emulated_printer.h"
#include "tests/support/temporary_directory.h"

namespace {

constexpr double kWaitsMs = 2550.0;
constexpr double kWallGoal = 1.005;
constexpr double kCpuGoalMs = 30.0;

// A process of the run is started with this first argument, then the number of presses and
// whether it prepares; it prints what the preparation took on a line "prepared WALL_MS CPU_MS",
// then each press on a line "press WALL_MS CPU_MS ELAPSED_MS" and the console's update after
// it on a line "console WALL_MS ELAPSED_MS" (ELAPSED_MS as the history gives it).
constexpr const char* kProcessFlag = "--one-process";

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The elapsed_ms of the last line of the history that has one; negative when none has.
double LastElapsedMs(const std::filesystem::path& history) {
    const std::string text = ReadWholeFile(history.string());
    const std::string key = "\"elapsed_ms\":";
    const std::size_t at = text.rfind(key);
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + key.size());
}

std::filesystem::path HistoryPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    return std::filesystem::path(state != nullptr ? state : ".") / "hlr7300-lut-update" /
           "history.jsonl";
}

// One update by the console program of a fresh printer; the wall time of its whole run, or
// a negative time when it did not succeed.
double RunConsoleUpdate(TestDeviceRoot& root, const std::string& name) {
    EmulatorProcess printer(root, name, {});
    if (!printer.WaitAttached()) {
        return -1;
    }
    const TemporaryDirectory work("lut-benchmark-console-");
    ChildOptions options;
    options.arguments = {
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "hlr7300-lut-update-cli")
            .string(),
        "update"};
    options.workingDirectory = work.Path().string();
    options.outputFile = (work.Path() / "output").string();
    const auto start = std::chrono::steady_clock::now();
    ChildProcess console(options);
    const bool ended = console.WaitForExit(std::chrono::seconds(30));
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    printer.Process().Signal(SIGTERM);
    printer.Process().WaitForExit(std::chrono::seconds(5));
    if (!ended || !WIFEXITED(console.Status()) || WEXITSTATUS(console.Status()) != 0) {
        std::fprintf(stderr, "download_benchmark: the console's update failed:\n%s",
                     ReadWholeFile(options.outputFile).c_str());
        return -1;
    }
    return wallMs;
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
        std::printf("press %.3f %.3f %.0f\n", press.wallMs, press.cpuMs,
                    LastElapsedMs(HistoryPath()));
        const double consoleMs = RunConsoleUpdate(root, "console-" + std::to_string(i));
        if (consoleMs < 0) {
            return 1;
        }
        std::printf("console %.3f %.0f\n", consoleMs, LastElapsedMs(HistoryPath()));
        std::fflush(stdout);
    }
    return 0;
}

struct Figures {
    std::vector<double> wallMs;
    std::vector<double> cpuMs;
    std::vector<double> elapsedMs;  // the history's

    void Print(const char* what) const {
        if (wallMs.empty()) {
            return;
        }
        const double wall = Median(wallMs);
        const double cpu = Median(cpuMs);
        std::printf(
            "%s, median of %zu: %.1f ms wall, %.4f of the waits (goal <= %.3f: %s), %.1f ms "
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
    bool unprepared = false;
    std::string windowManagerProgram;
    for (; argc > next && std::strncmp(argv[next], "--", 2) == 0; ++next) {
        if (std::strcmp(argv[next], "--unprepared") == 0) {
            unprepared = true;
        } else if (std::strcmp(argv[next], "--window-manager") == 0 && argc > next + 1) {
            windowManagerProgram = argv[++next];
        } else {
            std::fprintf(stderr, "download_benchmark: unknown option %s\n", argv[next]);
            return 2;
        }
    }
    const int presses = argc > next ? std::max(1, std::atoi(argv[next])) : 5;
    const int processes = argc > next + 1 ? std::max(1, std::atoi(argv[next + 1])) : 5;

    const WindowManager windowManager(windowManagerProgram);
    if (windowManager.Failed()) {
        std::fprintf(stderr, "download_benchmark: the window manager %s did not start\n",
                     windowManagerProgram.c_str());
        return 1;
    }
    std::string scratch =
        (std::filesystem::temp_directory_path() / "lut-benchmark-XXXXXX").string();
    if (mkdtemp(scratch.data()) == nullptr) {
        std::perror("download_benchmark: a directory for the output of its processes");
        return 1;
    }
    Figures preparation;
    Figures first;
    Figures later;
    Figures console;
    int status = 0;
    for (int p = 1; p <= processes && status == 0; ++p) {
        const std::string output = scratch + "/process-" + std::to_string(p);
        ChildOptions options;
        options.arguments = {std::filesystem::read_symlink("/proc/self/exe").string(), kProcessFlag,
                             std::to_string(presses), unprepared ? "unprepared" : "prepared"};
        options.outputFile = output;
        // The history of the run's presses and updates, apart from the user's.
        options.environment["XDG_STATE_HOME"] = scratch;
        ChildProcess process(options, output + ".err");
        const bool ended = process.WaitForExit(std::chrono::seconds(30 + presses * 10));
        std::istringstream lines(ReadWholeFile(output));
        int press = 0;
        for (std::string line; std::getline(lines, line);) {
            double wall = 0;
            double cpu = 0;
            double elapsed = 0;
            if (std::sscanf(line.c_str(), "console %lf %lf", &wall, &elapsed) == 2) {
                std::printf("process %d, console update %d: %.1f ms wall, %.0f ms elapsed\n", p,
                            press, wall, elapsed);
                console.wallMs.push_back(wall);
                console.elapsedMs.push_back(elapsed);
                continue;
            }
            if (!unprepared && std::sscanf(line.c_str(), "prepared %lf %lf", &wall, &cpu) == 2) {
                preparation.wallMs.push_back(wall);
                preparation.cpuMs.push_back(cpu);
                continue;
            }
            if (std::sscanf(line.c_str(), "press %lf %lf %lf", &wall, &cpu, &elapsed) != 3) {
                continue;
            }
            ++press;
            std::printf(
                "process %d, press %d: %.1f ms wall (%.4f of the waits), %.1f ms CPU, %.0f ms "
                "elapsed\n",
                p, press, wall, wall / kWaitsMs, cpu, elapsed);
            Figures& figures = press == 1 ? first : later;
            figures.wallMs.push_back(wall);
            figures.cpuMs.push_back(cpu);
            figures.elapsedMs.push_back(elapsed);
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
    if (!console.wallMs.empty()) {
        std::vector<double> presses = first.elapsedMs;
        presses.insert(presses.end(), later.elapsedMs.begin(), later.elapsedMs.end());
        std::printf(
            "the history's elapsed_ms, medians: window press %.0f ms, console update %.0f ms "
            "(%zu of each, interleaved); the console's whole run %.1f ms\n",
            Median(presses), Median(console.elapsedMs), console.elapsedMs.size(),
            Median(console.wallMs));
    }
    return status;
}
