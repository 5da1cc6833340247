// The console program as a whole process, for the tests that start it against printer
// emulators in a device root of their own: a fixture that starts printers and runs the
// program with a runtime and state directory of the test's, and what reads its output.
#pragma once

#include <gtest/gtest.h>

#include <QJsonObject>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/emulated_printer.h"

namespace fs = std::filesystem;

struct RunResult {
    bool exited = false;
    int status = -1;
    std::string out;
    std::string err;
};

// The exit status of a wait status; one ended by a signal gives 1000 plus its number.
int ExitStatus(int waitStatus);

// The JSON object of text, which the test expects to be one.
QJsonObject ParseJson(const std::string& text);

// The objects of a list --json by identifier.
std::map<std::string, QJsonObject> ListedById(const std::string& json);

// The results of update --all --json (or check --all --json) by identifier.
std::map<std::string, QJsonObject> ResultsById(const QJsonObject& summary);

class ConsoleProgram : public ::testing::Test {
  protected:
    void SetUp() override;

    // The history the runs of this test write.
    fs::path HistoryFile() const { return state / "hlr7300-lut-update" / "history.jsonl"; }

    void StartPrinter(std::vector<std::string> options = {}, int count = 1);

    // A further printer of its own name (virtual:<name>), beside any other.
    EmulatorProcess& AddPrinter(const std::string& name, std::vector<std::string> options = {});

    ChildOptions Options(std::vector<std::string> arguments,
                         const fs::path& program = ConsoleProgramPath());

    std::unique_ptr<ChildProcess> Start(const ChildOptions& options);

    RunResult Collect(ChildProcess& child, const ChildOptions& options,
                      std::chrono::milliseconds timeout = kProcessPatience);

    RunResult Run(std::vector<std::string> arguments);

    TestDeviceRoot devices;
    fs::path runtime;
    fs::path state;
    std::unique_ptr<EmulatorProcess> emulator;
    // The printers of AddPrinter.
    std::vector<std::unique_ptr<EmulatorProcess>> named;
    int runs = 0;
    int printers = 0;
    // Standard error of each run, by its output file.
    std::map<std::string, std::string> errorFiles;
};
