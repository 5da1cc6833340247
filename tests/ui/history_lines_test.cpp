// The same ending gives the same lines in the history from the window and from the console:
// each program's run against an emulator made to end alike, the lines compared field by
// field (the time, the elapsed time, the program and the run identifier aside).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QApplication>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/resources.h"
#include "platform/window/message_box.h"
#include "platform/window/win_app.h"
#include "res/control_ids.h"
#include "tests/support/child_process.h"
#include "tests/support/emulated_printer.h"
#include "tests/support/history_entries.h"
#include "tests/support/named_rows.h"
#include "tests/support/scoped_current_directory.h"
#include "ui/lut_update_dlg.h"
#include "update/run_endings.h"
#include "usb/usb_library.h"

namespace {

using named_rows::PrintTo;
using Options = std::vector<std::string>;

// The fields that say what a run did: the same from either program.
constexpr const char* kComparedFields[] = {"event",   "command",    "id",      "before",
                                           "after",   "message_id", "outcome", "detail",
                                           "written", "exit_status"};

// One way for a run to end: how to make the emulator bring it about, and what both programs must
// then report and record.
struct Ending {
    const char* name;
    // Arguments for the emulator, given again when it is restarted for the console's run.
    Options printer;
    // The printer is held by another update meanwhile.
    bool held;
    // Checked three ways: its catalogue text is the window's one box, its number is the message_id
    // of the last history line, and the ending it maps to gives the console's exit status.
    UINT message;
    // How many lines the run leaves: its start when it reached the transfer, and its end.
    std::size_t lines;
};

// 2008 is reached twice, by a dropped pipe and by ignored frames, and leaves two lines each time
// because the transfer had begun. 2004 and 2026 end before it, so they leave the end line alone.
const Ending kEndings[] = {
    {"Success", {}, false, 2024, 2},
    {"VersionReadFailed", {"--bad-magic", "version"}, false, 2004, 1},
    {"FirstDataFrameNotWritten", {"--drop-pipe", "version:1"}, false, 2008, 2},
    {"VersionsUnchanged", {"--ignore-frames"}, false, 2008, 2},
    {"HeldByAnotherUpdate", {"--slow-frame", "data:3", "--delay", "8000"}, true, 2026, 1},
};

fs::path ProgramPath(const char* name) {
    const char* bin = std::getenv("LUT_TEST_BIN_DIR");
    return fs::path(bin != nullptr ? bin : ".") / name;
}

class SameLinesFromBothPrograms : public ::testing::TestWithParam<Ending> {
  public:
    // Bound once for all the rows, since usbLibrary outlives each fixture.
    static void SetUpTestSuite() { ASSERT_TRUE(usbLibrary.Bind("Velqport.dll")); }

    void SetUp() override {
        runtime = currentDirectory.Path() / "run";
        fs::create_directory(runtime);
        // Replaces whatever mode the umask left with exactly 0700, which the XDG specification
        // requires of a runtime directory.
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        // The window runs inside the test process, so its history is directed through this
        // process's own environment; console runs get theirs from Console().
        environment.Set("XDG_STATE_HOME", StateOf("window").string());
        application.mainWindow = &dialog;
        ASSERT_TRUE(dialog.Create(nullptr));
    }

    // A separate state directory for each run keeps the histories apart, so the holder's lines
    // never enter the counts.
    fs::path StateOf(const std::string& program) const {
        return currentDirectory.Path() / ("state-" + program);
    }

    // The state name also names the output file: "console" gives state-console and console.out,
    // which the test reads back when something differs.
    ChildOptions Console(const Options& arguments, const std::string& stateName) {
        ChildOptions options;
        options.arguments = {ProgramPath("hlr7300-lut-update-cli").string()};
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        options.environment = {{"XDG_RUNTIME_DIR", runtime.string()},
                               {"XDG_STATE_HOME", StateOf(stateName).string()},
                               {"LD_LIBRARY_PATH", std::nullopt}};
        options.workingDirectory = currentDirectory.Path().string();
        options.outputFile = (currentDirectory.Path() / (stateName + ".out")).string();
        return options;
    }

    // A console run to its end; its status.
    int RunConsole(const Options& arguments, const std::string& stateName) {
        const ChildOptions options = Console(arguments, stateName);
        ChildProcess child(options);
        if (!child.WaitForExit(kProcessPatience)) {
            return -1;
        }
        // WEXITSTATUS means something only after a normal exit. Death by a signal gives -1,
        // outside the 0 to 255 an exit can return, so it cannot pass for an expected status.
        return WIFEXITED(child.Status()) ? WEXITSTATUS(child.Status()) : -1;
    }

    // Download pressed as a user does; the boxes shown.
    std::vector<std::string> PressDownload() {
        std::vector<std::string> texts;
        // Answers OK at once, so the press runs on without a user.
        ScopedMessageBoxHandler recorder([&](const MessageBoxRequest& request) {
            texts.push_back(request.text);
            return IDOK_RESULT;
        });
        QTest::mouseClick(qobject_cast<QPushButton*>(dialog.GetDlgItem(kDownloadButtonId)),
                          Qt::LeftButton);
        return texts;
    }

    // Returns once the printer is attached, so neither program looks for it too early. The name
    // "same" comes back in the history as "virtual:same".
    std::unique_ptr<EmulatorProcess> StartPrinter(const Options& options) {
        auto printer = std::make_unique<EmulatorProcess>(root, "same", options);
        EXPECT_TRUE(printer->WaitAttached()) << printer->Output();
        return printer;
    }

    // Waits for the exit before letting go, so the next emulator of the same name does not overlap
    // this one. The caller's pointer is left empty.
    static void Stop(std::unique_ptr<EmulatorProcess>& printer) {
        printer->Process().Signal(SIGTERM);
        EXPECT_TRUE(printer->Process().WaitForExit(kProcessPatience));
        printer.reset();
    }

    // Members are destroyed in reverse order, so the window goes while its environment and state
    // directory are still in place.
    TestDeviceRoot root;
    ScopedCurrentDirectory currentDirectory;
    ScopedEnvironment environment;
    fs::path runtime;
    CWinApp application;
    CLutUpdateDlg dialog;
};

TEST_P(SameLinesFromBothPrograms, GiveEveryFieldTheSameValue) {
    const Ending& row = GetParam();
    std::unique_ptr<EmulatorProcess> printer = StartPrinter(row.printer);
    std::unique_ptr<ChildProcess> holder;
    if (row.held) {
        // Another update, stopped in its transfer, holds the printer while both programs try.
        holder = std::make_unique<ChildProcess>(Console({"update"}, "holder"));
        // Without this wait the stop could fall before the holder had taken the printer.
        ASSERT_TRUE(printer->WaitForOutput("slow: handled after")) << printer->Output();
        // A stopped process keeps what it has open, so the printer stays held however long both
        // attempts take.
        holder->Signal(SIGSTOP);
    }

    const std::vector<std::string> boxes = PressDownload();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], LoadCatalogueText(row.message));
    if (!row.held) {
        // Each program finds the printer as the emulator starts it.
        Stop(printer);
        // The same options make the same fault happen afresh, and after Success the console needs
        // a printer not yet updated. The held row skips this, as a restart would take the printer
        // from its holder.
        printer = StartPrinter(row.printer);
    }
    EXPECT_EQ(RunConsole({"update"}, "console"), RowOf(EndingOfMessage(row.message)).exitStatus)
        << ReadWholeFile((currentDirectory.Path() / "console.out").string());
    if (holder) {
        // Until it is continued the holder cannot finish, and the wait below would run out.
        holder->Signal(SIGCONT);
        EXPECT_TRUE(holder->WaitForExit(kProcessPatience));
    }

    const std::vector<QJsonObject> window = HistoryEntriesUnder(StateOf("window"));
    const std::vector<QJsonObject> console = HistoryEntriesUnder(StateOf("console"));
    // Both histories whole, to read beside a field that differs.
    SCOPED_TRACE("window:\n" + ReadWholeFile(HistoryFileUnder(StateOf("window")).string()) +
                 "console:\n" + ReadWholeFile(HistoryFileUnder(StateOf("console")).string()) +
                 "console said:\n" +
                 ReadWholeFile((currentDirectory.Path() / "console.out").string()));
    // Both counts must be exact before the loop indexes either history.
    ASSERT_EQ(window.size(), row.lines);
    ASSERT_EQ(console.size(), row.lines);
    for (std::size_t line = 0; line < row.lines; ++line) {
        for (const char* field : kComparedFields) {
            // A missing field reads as undefined, so one absent from both histories would compare
            // equal without this check.
            EXPECT_TRUE(window[line].contains(field)) << field;
            EXPECT_EQ(window[line][field], console[line][field])
                << "line " << line << ", field " << field;
        }
        EXPECT_EQ(window[line]["program"].toString(), "hlr7300-lut-update");
        EXPECT_EQ(console[line]["program"].toString(), "hlr7300-lut-update-cli");
        // Differing run identifiers show that the lines come from two runs, not one history read
        // twice.
        EXPECT_NE(window[line]["run"], console[line]["run"]);
    }
    EXPECT_EQ(window.back()["message_id"].toInt(), static_cast<int>(row.message));
    EXPECT_EQ(window.back()["id"].toString(), "virtual:same");
}

// A row added to kEndings becomes a test of its own. One with held set must also slow a frame, or
// the wait for the emulator's "slow" line fails.
INSTANTIATE_TEST_SUITE_P(Endings, SameLinesFromBothPrograms, ::testing::ValuesIn(kEndings),
                         named_rows::RowName{});

}  // namespace
