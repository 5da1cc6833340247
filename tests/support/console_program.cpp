#include "tests/support/console_program.h"

#include <sys/wait.h>

#include <QJsonArray>
#include <QJsonDocument>

int ExitStatus(int waitStatus) {
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 1000 + WTERMSIG(waitStatus);
}

QJsonObject ParseJson(const std::string& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    EXPECT_TRUE(document.isObject()) << text;
    return document.object();
}

std::map<std::string, QJsonObject> ListedById(const std::string& json) {
    const QJsonObject list = ParseJson(json);
    EXPECT_EQ(list["command"].toString(), "list");
    std::map<std::string, QJsonObject> printers;
    for (const QJsonValue& printer : list["printers"].toArray()) {
        printers[printer.toObject()["id"].toString().toStdString()] = printer.toObject();
    }
    return printers;
}

std::map<std::string, QJsonObject> ResultsById(const QJsonObject& summary) {
    std::map<std::string, QJsonObject> results;
    for (const QJsonValue& result : summary["results"].toArray()) {
        results[result.toObject()["id"].toString().toStdString()] = result.toObject();
    }
    return results;
}

void ConsoleProgram::SetUp() {
    runtime = devices.Scratch() / "run";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_TRUE(fs::exists(ConsoleProgramPath())) << ConsoleProgramPath();
    state = devices.Scratch() / "state";
}

void ConsoleProgram::StartPrinter(std::vector<std::string> options, int count) {
    if (count > 1) {
        options.insert(options.begin(), {"--devices", std::to_string(count)});
    }
    // A name of its own each: the directory of a printer before may still be there.
    emulator.reset();
    emulator =
        std::make_unique<EmulatorProcess>(devices, "printer" + std::to_string(printers++), options);
    ASSERT_TRUE(emulator->WaitAttached(count)) << emulator->Output();
}

EmulatorProcess& ConsoleProgram::AddPrinter(const std::string& name,
                                            std::vector<std::string> options) {
    named.push_back(std::make_unique<EmulatorProcess>(devices, name, std::move(options)));
    EXPECT_TRUE(named.back()->WaitAttached()) << named.back()->Output();
    return *named.back();
}

ChildOptions ConsoleProgram::Options(std::vector<std::string> arguments, const fs::path& program) {
    ChildOptions options;
    options.arguments = {program.string()};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.environment = {
        {"XDG_RUNTIME_DIR", runtime.string()},
        {"XDG_STATE_HOME", state.string()},
        {"LD_LIBRARY_PATH", std::nullopt},
    };
    // Away from any marker file of the build tree.
    options.workingDirectory = devices.Scratch().string();
    const std::string stem = (devices.Scratch() / ("run-" + std::to_string(runs++))).string();
    options.outputFile = stem + ".out";
    errorFiles[options.outputFile] = stem + ".err";
    return options;
}

std::unique_ptr<ChildProcess> ConsoleProgram::Start(const ChildOptions& options) {
    return std::make_unique<ChildProcess>(options, errorFiles[options.outputFile]);
}

RunResult ConsoleProgram::Collect(ChildProcess& child, const ChildOptions& options,
                                  std::chrono::milliseconds timeout) {
    RunResult result;
    result.exited = child.WaitForExit(timeout);
    result.status = result.exited ? ExitStatus(child.Status()) : -1;
    result.out = ReadWholeFile(options.outputFile);
    result.err = ReadWholeFile(errorFiles[options.outputFile]);
    return result;
}

RunResult ConsoleProgram::Run(std::vector<std::string> arguments) {
    const ChildOptions options = Options(std::move(arguments));
    const std::unique_ptr<ChildProcess> child = Start(options);
    return Collect(*child, options);
}
