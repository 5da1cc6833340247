// Times the console program over a fleet of emulated printers: update --all of 1, 4 and 16
// printers against one printer's update, and list of 1, 10 and 100 printers against one
// printer's list. Each update is timed on printers that need it (fresh emulators each time);
// list changes nothing and is timed on the same printers again. The goals: 4 printers within
// 1.2 times one printer, 16 within 1.5 times; list of 100 within 2 times one.
//
// Run by hand:  build/default/bin/fleet_benchmark [REPETITIONS]   (default 3), from anywhere
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/emulated_printer.h"

namespace {

// As many devices as one emulator attaches at most.
constexpr int kDevicesPerEmulator = 16;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// That many printers in a device root of their own, in emulators of up to 16 devices each.
class Fleet {
  public:
    explicit Fleet(int count) {
        for (int first = 0; first < count; first += kDevicesPerEmulator) {
            const int devices = std::min(kDevicesPerEmulator, count - first);
            emulators.push_back(std::make_unique<EmulatorProcess>(
                root, "fleet" + std::to_string(first / kDevicesPerEmulator),
                std::vector<std::string>{"--devices", std::to_string(devices)}));
            ready = ready && emulators.back()->WaitAttached(devices);
        }
    }
    bool Ready() const { return ready; }

    // The wall time of one run of the console with those arguments, in milliseconds; a
    // negative time when it did not end as expected.
    double Time(const std::vector<std::string>& arguments, int expectedStatus) {
        ChildOptions options;
        options.arguments = {ConsoleProgramPath().string()};
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        options.environment = {{"XDG_STATE_HOME", root.Scratch().string()},
                               {"XDG_RUNTIME_DIR", root.Scratch().string()}};
        options.workingDirectory = root.Scratch().string();
        options.outputFile = (root.Scratch() / "run.out").string();
        const auto start = std::chrono::steady_clock::now();
        ChildProcess run(options);
        if (!run.WaitForExit(std::chrono::minutes(10)) || !WIFEXITED(run.Status()) ||
            WEXITSTATUS(run.Status()) != expectedStatus) {
            std::fprintf(stderr, "fleet_benchmark: %s did not end with %d:\n%s\n",
                         arguments.front().c_str(), expectedStatus,
                         ReadWholeFile(options.outputFile).c_str());
            return -1;
        }
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    }

  private:
    TestDeviceRoot root;
    std::vector<std::unique_ptr<EmulatorProcess>> emulators;
    bool ready = true;
};

double TimeUpdateOfAll(int printers, int repetitions) {
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        Fleet fleet(printers);
        const double time = fleet.Ready() ? fleet.Time({"update", "--all"}, 0) : -1;
        if (time < 0) {
            return -1;
        }
        times.push_back(time);
    }
    return Median(times);
}

double TimeList(int printers, int repetitions) {
    Fleet fleet(printers);
    std::vector<double> times;
    for (int i = 0; i < repetitions && fleet.Ready(); ++i) {
        const double time = fleet.Time({"list"}, 0);
        if (time < 0) {
            return -1;
        }
        times.push_back(time);
    }
    return fleet.Ready() ? Median(times) : -1;
}

// One line per size: the median time and its share of the first size's, against the goal.
bool Report(const char* what, const std::vector<int>& sizes, const std::vector<double>& goals,
            double (*timed)(int, int), int repetitions) {
    bool met = true;
    double first = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const double time = timed(sizes[i], repetitions);
        if (time < 0) {
            return false;
        }
        first = i == 0 ? time : first;
        const double share = time / first;
        const bool within = share <= goals[i];
        met = met && within;
        std::printf("%-12s %4d printers  %9.1f ms  %5.2f x one  (goal %.2f) %s\n", what, sizes[i],
                    time, share, goals[i], within ? "met" : "MISSED");
        std::fflush(stdout);
    }
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    // The programs are beside this one in the build's bin/: found by its absolute path, as the
    // console and the emulators run in directories of their own.
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        setenv("LUT_TEST_BIN_DIR", self.parent_path().c_str(), 0);
    }
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const bool updates =
        Report("update --all", {1, 4, 16}, {1.0, 1.2, 1.5}, TimeUpdateOfAll, repetitions);
    const bool lists = Report("list", {1, 10, 100}, {1.0, 2.0, 2.0}, TimeList, repetitions);
    return updates && lists ? 0 : 1;
}
