// The on-plug program's command line, and its verdict on one try of the update: what is
// tried again, what is given up, and what is left as it is.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/on_plug_command_line.h"
#include "cli/on_plug_retry.h"
#include "cli/run_report.h"
#include "update/run_endings.h"

namespace {

TEST(OnPlugCommandLine, TakesTheSwitchCommandsARootAndAUsbPortToRun) {
    struct Case {
        std::vector<std::string_view> arguments;
        OnPlugCommand command;
        std::string root;
        std::string kernelName;
        bool understood;
    };
    const Case cases[] = {
        {{"enable"}, OnPlugCommand::Enable, "/", "", true},
        {{"--root", "/tmp/m", "disable"}, OnPlugCommand::Disable, "/tmp/m", "", true},
        {{"status", "--root=/tmp/m"}, OnPlugCommand::Status, "/tmp/m", "", true},
        {{"run", "1-1"}, OnPlugCommand::Run, "/", "1-1", true},
        {{"run", "3-4.2.1"}, OnPlugCommand::Run, "/", "3-4.2.1", true},
        {{"run", "--", "12-7"}, OnPlugCommand::Run, "/", "12-7", true},
        {{}, OnPlugCommand::None, "/", "", false},
        {{"start"}, OnPlugCommand::None, "/", "", false},
        {{"enable", "now"}, OnPlugCommand::Enable, "/", "", false},
        {{"--root", "relative", "enable"}, OnPlugCommand::Enable, "relative", "", false},
        {{"--root"}, OnPlugCommand::None, "", "", false},
        {{"--force", "enable"}, OnPlugCommand::Enable, "/", "", false},
        {{"run"}, OnPlugCommand::Run, "/", "", false},
        // Only the kernel's name of a USB device on a port: it becomes the printer's
        // identifier and names a file in the state directory.
        {{"run", "usb1"}, OnPlugCommand::Run, "/", "usb1", false},
        {{"run", "1-1:1.0"}, OnPlugCommand::Run, "/", "1-1:1.0", false},
        {{"run", "1-"}, OnPlugCommand::Run, "/", "1-", false},
        {{"run", "1-1."}, OnPlugCommand::Run, "/", "1-1.", false},
        {{"run", "1-1..2"}, OnPlugCommand::Run, "/", "1-1..2", false},
        {{"run", "../1-1"}, OnPlugCommand::Run, "/", "../1-1", false},
        {{"run", "1-1/../x"}, OnPlugCommand::Run, "/", "1-1/../x", false},
        {{"run", "1-1", "1-2"}, OnPlugCommand::Run, "/", "1-1", false},
    };
    for (const Case& row : cases) {
        const OnPlugCommandLine parsed = ParseOnPlugCommandLine(row.arguments);
        std::string shown;
        for (const std::string_view argument : row.arguments) {
            shown += std::string(argument) + ' ';
        }
        SCOPED_TRACE(shown);
        EXPECT_EQ(parsed.command, row.command);
        EXPECT_EQ(parsed.root, row.root);
        EXPECT_EQ(parsed.kernelName, row.kernelName);
        EXPECT_EQ(parsed.error.empty(), row.understood) << parsed.error;
    }
}

TEST(OnPlugCommandLine, TheConsolesOptionNamesTheServiceInTheHistoryAlone) {
    const std::vector<std::string_view> service = {"--on-plug", "--json", "update"};
    const ConsoleCommandLine parsed = ParseConsoleCommandLine(service);
    EXPECT_EQ(parsed.error, "");
    EXPECT_TRUE(parsed.onPlug);
    EXPECT_STREQ(RecordedProgramName(parsed), "hlr7300-lut-update-on-plug");
    const std::vector<std::string_view> console = {"--json", "update"};
    EXPECT_STREQ(RecordedProgramName(ParseConsoleCommandLine(console)), "hlr7300-lut-update-cli");
}

RunReport Ending(RunEnding ending, bool written) {
    RunReport report;
    const EndingRow& row = RowOf(ending);
    report.ending = ending;
    report.outcome = row.name;
    report.ok = row.success;
    report.exitStatus = row.exitStatus;
    report.written = written ? Written::Yes : Written::No;
    return report;
}

TEST(OnPlugVerdict, WaitsOutOnlyAPrinterBusyPrintingOrHeldAndLeftUntouched) {
    struct Case {
        RunEnding ending;
        bool written;
        OnPlugVerdict first;
    };
    const Case cases[] = {
        {RunEnding::Updated, true, OnPlugVerdict::Done},
        {RunEnding::UpToDate, false, OnPlugVerdict::Done},
        {RunEnding::Printing, false, OnPlugVerdict::TryAgain},
        {RunEnding::InUse, false, OnPlugVerdict::TryAgain},
        // Busy past the poll's limit, or a status that could not be read: failed before
        // the first data frame.
        {RunEnding::Failed, false, OnPlugVerdict::TryAgain},
        {RunEnding::TimeOut, false, OnPlugVerdict::TryAgain},
        // The same status after a data frame is a transfer cut short: not waited out.
        {RunEnding::TimeOut, true, OnPlugVerdict::Failed},
        {RunEnding::Failed, true, OnPlugVerdict::Failed},
        {RunEnding::VersionReadFailed, true, OnPlugVerdict::Failed},
        {RunEnding::PrinterError, false, OnPlugVerdict::Failed},
        {RunEnding::MenuShown, false, OnPlugVerdict::Failed},
        // Gone away: tried again when it is plugged in again, by that arrival.
        {RunEnding::NoPrinter, false, OnPlugVerdict::Failed},
        {RunEnding::WentAwayWhileWriting, true, OnPlugVerdict::Failed},
        {RunEnding::StoppedBeforeWriting, false, OnPlugVerdict::Failed},
        {RunEnding::LibraryNotFound, false, OnPlugVerdict::Failed},
        {RunEnding::UpdateNeeded, false, OnPlugVerdict::Failed},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(RowOf(row.ending).name) + (row.written ? ", written" : ""));
        const RunReport report = Ending(row.ending, row.written);
        EXPECT_EQ(JudgeOnPlugTry(report, 1), row.first);
        // The last try gives up what would be tried again, and changes nothing else.
        const OnPlugVerdict last = JudgeOnPlugTry(report, kOnPlugTries);
        EXPECT_EQ(last, row.first == OnPlugVerdict::TryAgain ? OnPlugVerdict::GivenUp : row.first);
        EXPECT_EQ(JudgeOnPlugTry(report, kOnPlugTries - 1), row.first);
    }
}

TEST(OnPlugVerdict, OnlyATryToBeMadeAgainEnds75) {
    EXPECT_EQ(OnPlugExitStatus(OnPlugVerdict::Done), 0);
    EXPECT_EQ(OnPlugExitStatus(OnPlugVerdict::TryAgain), 75);
    EXPECT_EQ(OnPlugExitStatus(OnPlugVerdict::GivenUp), 1);
    EXPECT_EQ(OnPlugExitStatus(OnPlugVerdict::Failed), 1);
}

}  // namespace
