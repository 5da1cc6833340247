// The peak resident memory and the wall time of history, history --json and metrics over a
// 1 MB and a 1 GB history side by side, and how long each takes to end after a SIGINT sent
// 2 s into a read of the 1 GB one. The histories are made of update runs (a start and an end
// each) of a few printers, with one run still open far back, as the programs write them;
// metrics runs with one emulated printer attached. The goals: the peak memory does not grow
// with the file, and a SIGINT ends every read within 100 ms.
//
// Run by hand from the build's bin/:  ./history_benchmark [GIGABYTES]   (default 1)
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/emulated_printer.h"

namespace {

// Writes runs until the file holds at least that many bytes.
void WriteHistory(const fs::path& path, std::uintmax_t bytes) {
    fs::create_directories(path.parent_path());
    fs::permissions(path.parent_path(), fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream file(path, std::ios::binary);
    // A run that began and never ended, far from the end of the file.
    file
        << R"({"time":"2026-01-01T00:00:00.000Z","event":"started","run":"00open00","program":"hlr7300-lut-update-cli","command":"update","id":"virtual:bench-1","before":"SLTA7170","after":null,"message_id":null,"outcome":null,"detail":"","written":false,"exit_status":null,"elapsed_ms":0})"
        << '\n';
    char line[1024];
    for (std::uintmax_t run = 0; static_cast<std::uintmax_t>(file.tellp()) < bytes; ++run) {
        const unsigned printer = static_cast<unsigned>(run % 4);
        const char* fields =
            R"("program":"hlr7300-lut-update-cli","command":"update","id":"virtual:bench-%u","before":"SLTA7170")";
        char common[256];
        std::snprintf(common, sizeof(common), fields, printer);
        const int length = std::snprintf(
            line, sizeof(line),
            R"({"time":"2026-06-01T10:00:00.000Z","event":"started","run":"%016jx",%s,"after":null,"message_id":null,"outcome":null,"detail":"","written":false,"exit_status":null,"elapsed_ms":0})"
            "\n"
            R"({"time":"2026-06-01T10:00:05.500Z","event":"ended","run":"%016jx",%s,"after":"SLTA7180","message_id":2024,"outcome":"updated","detail":"","written":true,"exit_status":0,"elapsed_ms":5500})"
            "\n",
            static_cast<std::uintmax_t>(run), common, static_cast<std::uintmax_t>(run), common);
        file.write(line, length);
    }
}

struct Measure {
    int status = -1;
    double wallMs = 0;
    long peakKilobytes = 0;
    // From the signal to the end, when one was sent.
    double afterSignalMs = 0;
};

// Runs the console with those arguments, its output thrown away; with signalAfter, sends it a
// SIGINT that long after its start.
Measure Run(const std::vector<std::string>& arguments, const fs::path& state,
            std::chrono::milliseconds signalAfter = {}) {
    std::vector<std::string> all = {ConsoleProgramPath().string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", state.c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Measure measure;
    auto signalled = start;
    if (signalAfter.count() > 0) {
        std::this_thread::sleep_for(signalAfter);
        signalled = std::chrono::steady_clock::now();
        kill(pid, SIGINT);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    measure.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    measure.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
    measure.peakKilobytes = usage.ru_maxrss;
    if (signalAfter.count() > 0) {
        measure.afterSignalMs = std::chrono::duration<double, std::milli>(end - signalled).count();
    }
    return measure;
}

}  // namespace

int main(int argc, char** argv) {
    const double gigabytes = argc > 1 ? std::atof(argv[1]) : 1.0;
    TestDeviceRoot devices;
    EmulatorProcess printer(devices, "bench-1", {"--up-to-date"});
    if (!printer.WaitAttached()) {
        std::fprintf(stderr, "the emulator did not start: %s\n", printer.Output().c_str());
        return 1;
    }
    const struct {
        const char* name;
        std::uintmax_t bytes;
    } sizes[] = {{"1 MB", 1024 * 1024},
                 {"large", static_cast<std::uintmax_t>(gigabytes * 1024 * 1024 * 1024)}};
    const std::vector<std::vector<std::string>> commands = {
        {"history"}, {"history", "--json"}, {"metrics"}};
    std::printf("%-16s %-8s %12s %12s %8s\n", "command", "history", "peak RSS", "wall", "status");
    for (const auto& size : sizes) {
        const fs::path state = devices.Scratch() / ("state-" + std::to_string(size.bytes));
        WriteHistory(state / "hlr7300-lut-update" / "history.jsonl", size.bytes);
        const double megabytes =
            static_cast<double>(fs::file_size(state / "hlr7300-lut-update" / "history.jsonl")) /
            (1024.0 * 1024.0);
        for (const auto& command : commands) {
            const Measure measure = Run(command, state);
            std::string name;
            for (const std::string& part : command) {
                name += (name.empty() ? "" : " ") + part;
            }
            std::printf("%-16s %6.0f MB %9ld KB %9.0f ms %8d\n", name.c_str(), megabytes,
                        measure.peakKilobytes, measure.wallMs, measure.status);
        }
        if (size.bytes > 1024 * 1024) {
            std::printf("\nSIGINT 2 s into a read of the %.0f MB history:\n", megabytes);
            for (const auto& command : commands) {
                const Measure measure = Run(command, state, std::chrono::seconds(2));
                std::printf(
                    "%-16s ended %6.1f ms after the signal, status %d\n",
                    (command.front() + (command.size() > 1 ? " " + command[1] : "")).c_str(),
                    measure.afterSignalMs, measure.status);
            }
        }
        fs::remove_all(state);
    }
    return 0;
}
