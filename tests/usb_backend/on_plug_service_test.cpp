// The on-plug service's command as its installed unit file gives it for one printer's
// instance, run from the installed tree against a USB printer that umockdev emulates, through
// the real device library: the printer is written whole and the history kept in the
// service's state directory, a second arrival leaves it alone as current, the metrics
// service's command shows that update, and a printer that is printing or held by another
// program is left untouched and tried again, a limited number of times.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/history_entries.h"
#include "tests/support/lut_test_names.h"
#include "tests/support/printer_bytes.h"
#include "tests/support/scoped_current_directory.h"
#include "tests/support/scoped_environment.h"
#include "tests/usb_backend/played_usb_printer.h"
#include "tests/usb_backend/scripted_usb_printer.h"
#include "usb/printer_port.h"
#include "usb/usb_library.h"

namespace {

namespace fs = std::filesystem;

// The [Service] settings that make the service's command: what it runs and its environment,
// with the specifiers it uses expanded for an instance (%i, %I) and a state root (%S). Any
// other specifier fails the read, so that the test never runs a command it misread.
struct ServiceCommand {
    std::vector<std::string> arguments;
    std::map<std::string, std::optional<std::string>> environment;
    std::string stateDirectory;
    std::string error;
};

std::string Expand(const std::string& value, const std::string& instance,
                   const std::string& stateRoot, std::string& error) {
    std::string expanded;
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (value[at] != '%') {
            expanded += value[at];
            continue;
        }
        const char specifier = at + 1 < value.size() ? value[++at] : '\0';
        if (specifier == 'i' || specifier == 'I') {
            expanded += instance;
        } else if (specifier == 'S') {
            expanded += stateRoot;
        } else if (specifier == '%') {
            expanded += '%';
        } else {
            error = std::string("a specifier the test does not expand: %") + specifier;
        }
    }
    return expanded;
}

ServiceCommand ReadServiceCommand(const fs::path& unit, const std::string& instance,
                                  const std::string& stateRoot) {
    ServiceCommand command;
    std::ifstream file(unit);
    bool inService = false;
    for (std::string line; std::getline(file, line);) {
        if (line.starts_with("[")) {
            inService = line == "[Service]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inService || line.starts_with("#") || equals == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, equals);
        const std::string value =
            Expand(line.substr(equals + 1), instance, stateRoot, command.error);
        if (key == "ExecStart") {
            std::istringstream words(value);
            for (std::string word; words >> word;) {
                command.arguments.push_back(word);
            }
        } else if (key == "Environment") {
            const std::size_t assignment = value.find('=');
            command.environment[value.substr(0, assignment)] = value.substr(assignment + 1);
        } else if (key == "StateDirectory") {
            command.stateDirectory = value;
        }
    }
    if (command.arguments.empty()) {
        command.error = "no ExecStart in " + unit.string();
    }
    return command;
}

// An installed unit file, in whichever of systemd's directories for packages it went.
fs::path InstalledUnit(const std::string& name) {
    for (const char* directory : {"lib/systemd/system", "usr/lib/systemd/system"}) {
        const fs::path unit = fs::path(LUT_INSTALLED_ROOT) / directory / name;
        if (fs::exists(unit)) {
            return unit;
        }
    }
    return {};
}

fs::path InstalledProgram(const std::string& name) {
    return fs::path(LUT_INSTALLED_ROOT) / "usr/bin" / name;
}

struct ServiceRun {
    int status = -1;
    std::string out;
    std::string err;
    QJsonObject summary;
};

class OnPlugService : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(testbed.Ready()) << "run under umockdev-wrapper";
        stateRoot = scratch.Path() / "var" / "lib";
        const fs::path unit = InstalledUnit("hlr7300-lut-update-on-plug@.service");
        ASSERT_FALSE(unit.empty()) << "not installed below " << LUT_INSTALLED_ROOT;
        command = ReadServiceCommand(unit, "1-1", stateRoot.string());
        ASSERT_EQ(command.error, "");
        ASSERT_FALSE(command.stateDirectory.empty());
        // As systemd makes it for a dynamic user: the directory below private/, which only
        // root may enter, reached through a link of the unit's own name.
        const fs::path privateRoot = stateRoot / "private";
        fs::create_directories(privateRoot / command.stateDirectory);
        fs::permissions(privateRoot, fs::perms::owner_all, fs::perm_options::replace);
        fs::permissions(privateRoot / command.stateDirectory, fs::perms::owner_all,
                        fs::perm_options::replace);
        stateDirectory = stateRoot / command.stateDirectory;
        fs::create_directory_symlink(fs::path("private") / command.stateDirectory, stateDirectory);
        ScriptedUsbPrinter* device = testbed.Add({});
        ASSERT_NE(device, nullptr);
        printer.emplace(*device);
        usb = device;
    }

    // One start of the service, as systemd makes it: the unit's command and environment,
    // and the state directory it names.
    ServiceRun Start() {
        ChildOptions options;
        options.arguments = command.arguments;
        options.arguments[0] = InstalledProgram(command.arguments[0]).string();
        options.environment = command.environment;
        options.environment["STATE_DIRECTORY"] = stateDirectory.string();
        options.environment["XDG_RUNTIME_DIR"] = std::nullopt;
        options.workingDirectory = scratch.Path().string();
        const std::string stem = (scratch.Path() / ("start-" + std::to_string(starts++))).string();
        options.outputFile = stem + ".out";
        ServiceRun run;
        {
            ChildProcess child(options, stem + ".err");
            if (child.WaitForExit(kProcessPatience) && WIFEXITED(child.Status())) {
                run.status = WEXITSTATUS(child.Status());
            }
        }
        run.out = ReadWholeFile(stem + ".out");
        run.err = ReadWholeFile(stem + ".err");
        run.summary = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
        return run;
    }

    std::vector<QJsonObject> HistoryEnds() const {
        return HistoryEventsOf(HistoryEntriesUnder(stateDirectory), "ended");
    }

    fs::path TriesFile() const { return stateDirectory / "tries-1-1"; }

    UsbTestbed testbed;
    ScopedCurrentDirectory scratch;
    fs::path stateRoot;
    fs::path stateDirectory;
    ServiceCommand command;
    std::optional<PlayedPrinter> printer;
    ScriptedUsbPrinter* usb = nullptr;
    int starts = 0;
};

TEST_F(OnPlugService, UpdatesThePrinterWholeThenLeavesItAloneAsCurrent) {
    ServiceRun run = Start();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(printer->DataFrames(), 13);
    EXPECT_EQ(printer->Name(0), kPackageNames[0]);
    // The journal gets the console's summary on standard output.
    EXPECT_EQ(run.summary["id"].toString(), "usb:1-1") << run.out;
    EXPECT_EQ(run.summary["outcome"].toString(), "updated") << run.out;
    EXPECT_TRUE(run.summary["written"].toBool(false));

    // The history is in the state directory, and names the service's program.
    std::vector<QJsonObject> ends = HistoryEnds();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0]["program"].toString(), "hlr7300-lut-update-on-plug");
    EXPECT_EQ(ends[0]["id"].toString(), "usb:1-1");
    EXPECT_EQ(ends[0]["outcome"].toString(), "updated");
    ASSERT_EQ(HistoryEventsOf(HistoryEntriesUnder(stateDirectory), "started").size(), 1u);
    struct stat status {};
    ASSERT_EQ(stat(HistoryFileUnder(stateDirectory).parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // Arriving again, the printer is current: read, not written, and a success for systemd.
    run = Start();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.summary["outcome"].toString(), "up-to-date") << run.out;
    EXPECT_EQ(printer->DataFrames(), 13);
    ends = HistoryEnds();
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[1]["outcome"].toString(), "up-to-date");
    EXPECT_FALSE(fs::exists(TriesFile()));
}

// The metrics service's command, as its installed unit gives it, with its files under
// /var/lib taken to the test's own: it reads the on-plug service's history beside root's own,
// so the printer's last update is the one made on plug.
TEST_F(OnPlugService, TheFleetsMetricsShowTheUpdateMadeOnPlug) {
    const fs::path console = InstalledProgram("hlr7300-lut-update-cli");
    ChildOptions help;
    help.arguments = {console.string(), "--help"};
    help.outputFile = (scratch.Path() / "help.out").string();
    {
        ChildProcess child(help);
        ASSERT_TRUE(child.WaitForExit(kProcessPatience));
    }
    if (ReadWholeFile(help.outputFile).find("--history-file") == std::string::npos) {
        GTEST_SKIP() << "the console has no --history-file yet";
    }
    ASSERT_EQ(Start().status, 0);

    ServiceCommand metrics =
        ReadServiceCommand(InstalledUnit("hlr7300-lut-metrics.service"), "", stateRoot.string());
    ASSERT_EQ(metrics.error, "");
    ChildOptions options;
    for (const std::string& argument : metrics.arguments) {
        options.arguments.push_back(argument.starts_with("/var/lib/")
                                        ? (stateRoot / argument.substr(9)).string()
                                        : argument);
    }
    options.arguments[0] = console.string();
    // Root's own history, elsewhere and empty.
    options.environment = {{"VELQPORT_BACKEND", "usb"},
                           {"XDG_STATE_HOME", (scratch.Path() / "root-state").string()}};
    const fs::path output = stateRoot / "prometheus/node-exporter/hlr7300-lut-update.prom";
    fs::create_directories(output.parent_path());
    options.outputFile = (scratch.Path() / "metrics.out").string();
    {
        ChildProcess child(options);
        ASSERT_TRUE(child.WaitForExit(kProcessPatience));
        EXPECT_EQ(WEXITSTATUS(child.Status()), 0) << ReadWholeFile(options.outputFile);
    }
    const std::string written = ReadWholeFile(output.string());
    const std::string outcome = "hlr7300_printer_last_update_outcome{id=\"usb:1-1\"";
    const std::size_t line = written.find(outcome);
    ASSERT_NE(line, std::string::npos) << written;
    const std::string series = written.substr(line, written.find('\n', line) - line);
    EXPECT_NE(series.find("outcome=\"updated\""), std::string::npos) << series;
    if (series.find("program=") != std::string::npos) {
        EXPECT_NE(series.find("program=\"hlr7300-lut-update-on-plug\""), std::string::npos)
            << series;
    }
}

TEST_F(OnPlugService, PrintingPrinterIsTriedAgainUntouchedAFewTimesThenGivenUp) {
    printer->Printing(true);
    for (int start = 1; start < 4; ++start) {
        const ServiceRun run = Start();
        EXPECT_EQ(run.status, 75) << "start " << start << "\n" << run.err;
        EXPECT_EQ(run.summary["outcome"].toString(), "printing") << run.out;
        EXPECT_NE(run.err.find("try " + std::to_string(start) + " of 4"), std::string::npos)
            << run.err;
        std::ifstream tries(TriesFile());
        int kept = 0;
        tries >> kept;
        EXPECT_EQ(kept, start);
    }
    const ServiceRun last = Start();
    EXPECT_EQ(last.status, 1) << last.err;
    EXPECT_NE(last.err.find("given up after 4 tries"), std::string::npos) << last.err;
    EXPECT_EQ(printer->DataFrames(), 0);
    EXPECT_FALSE(fs::exists(TriesFile()));

    // Plugged in again once it has finished printing, it starts from the first try.
    printer->Printing(false);
    const ServiceRun again = Start();
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("try 1 of 4"), std::string::npos) << again.err;
    EXPECT_EQ(printer->DataFrames(), 13);
}

TEST_F(OnPlugService, PrinterHeldByAnotherRunEnds75UntouchedAndIsUpdatedOnceLetGo) {
    // This process is the other run: it holds the printer open meanwhile.
    ScopedEnvironment usbOnly;
    usbOnly.Set("VELQPORT_BACKEND", "usb");
    if (usbLibrary.module == nullptr) {
        ASSERT_TRUE(usbLibrary.Bind("Velqport.dll"));
    }
    CPrinterPort holder;
    ASSERT_TRUE(holder.Open());
    const std::size_t framesBefore = usb->Frames().size();

    const ServiceRun held = Start();
    EXPECT_EQ(held.status, 75) << held.err;
    EXPECT_EQ(held.summary["outcome"].toString(), "in-use") << held.out;
    EXPECT_FALSE(held.summary["written"].toBool(true));
    EXPECT_EQ(usb->Frames().size(), framesBefore);
    ASSERT_EQ(HistoryEnds().size(), 1u);
    EXPECT_EQ(HistoryEnds()[0]["outcome"].toString(), "in-use");
    EXPECT_TRUE(fs::exists(TriesFile()));

    holder.Close();
    const ServiceRun freed = Start();
    EXPECT_EQ(freed.status, 0) << freed.err;
    EXPECT_NE(freed.err.find("try 2 of 4"), std::string::npos) << freed.err;
    EXPECT_EQ(printer->DataFrames(), 13);
    EXPECT_FALSE(fs::exists(TriesFile()));
}

}  // namespace
