// One printer among several, as a whole process against printer emulators: --device and its
// identifiers, runs on different printers at once, and a printer held by another run.
#include <gtest/gtest.h>
#include <signal.h>

#include <QJsonObject>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/system/resources.h"
#include "tests/support/child_process.h"
#include "tests/support/console_program.h"
#include "tests/support/emulated_printer.h"
#include "tests/support/history_entries.h"
#include "update/run_endings.h"

namespace {

// A --device of no identifier at all is a mistake of the command line for every command; one
// of a printer not attached is each command's own result: no printer reached for an update or
// a check, and no runs of it for history.
TEST_F(ConsoleProgram, EveryCommandTakesDeviceByOneRule) {
    AddPrinter("here");
    ASSERT_EQ(Run({"update", "--device", "virtual:here"}).status, 0);
    for (const char* command : {"update", "check", "history"}) {
        const RunResult run = Run({command, "--device", "nope"});
        EXPECT_EQ(run.status, RowOf(RunEnding::Usage).exitStatus) << command << run.err;
        EXPECT_NE(run.err.find("'nope' is no printer identifier"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << command;
    }
    for (const char* command : {"update", "check"}) {
        const RunResult run = Run({"--json", command, "--device", "virtual:gone"});
        EXPECT_EQ(run.status, RowOf(RunEnding::NoPrinter).exitStatus) << command << run.err;
        EXPECT_EQ(ParseJson(run.out)["outcome"].toString(), "no-printer") << run.out;
    }
    const RunResult gone = Run({"--json", "history", "--device", "virtual:gone"});
    EXPECT_EQ(gone.status, 0) << gone.err;
    EXPECT_EQ(gone.out.find("virtual:here"), std::string::npos) << gone.out;
    const RunResult here = Run({"--json", "history", "--device", "virtual:here"});
    EXPECT_EQ(here.status, 0) << here.err;
    EXPECT_NE(here.out.find("virtual:here"), std::string::npos) << here.out;
}

TEST_F(ConsoleProgram, UpdateOfANamedPrinterUpdatesThatOneAlone) {
    EmulatorProcess& left = AddPrinter("left");
    EmulatorProcess& right = AddPrinter("right");
    // Without a name two printers are still one too many.
    EXPECT_EQ(Run({"update"}).status, RowOf(EndingOfMessage(kMessageTwoOrMorePrinters)).exitStatus);

    const RunResult run = Run({"update", "--json", "--device", "virtual:right"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ParseJson(run.out)["id"].toString(), "virtual:right");
    EXPECT_EQ(Occurrences(right.Output(), ": version now "), 13u);
    EXPECT_EQ(left.Output().find("data frame"), std::string::npos);
    std::map<std::string, QJsonObject> listed = ListedById(Run({"--json", "list"}).out);
    EXPECT_TRUE(listed["virtual:left"]["update_needed"].toBool());
    EXPECT_FALSE(listed["virtual:right"]["update_needed"].toBool(true));
    EXPECT_EQ(Run({"check", "--device=virtual:right"}).status, 0);
    EXPECT_EQ(Run({"check", "--device=virtual:left"}).status, 2);

    // A printer that is not attached: message 2000 and why.
    const RunResult absent = Run({"update", "--device", "virtual:elsewhere"});
    EXPECT_EQ(absent.status, 20) << absent.err;
    EXPECT_NE(absent.err.find("Printer is not connected."), std::string::npos) << absent.err;
    EXPECT_NE(absent.err.find("virtual:elsewhere is not attached"), std::string::npos)
        << absent.err;
    // And what is no identifier at all is refused before anything is opened.
    const RunResult malformed = Run({"update", "--device", "printer-7"});
    EXPECT_EQ(malformed.status, 64) << malformed.err;
    EXPECT_NE(malformed.err.find("'printer-7' is no printer identifier"), std::string::npos)
        << malformed.err;
}

// ---------------------------------------------------------------------------------------
// Runs side by side and the lock of a printer.

TEST_F(ConsoleProgram, RunsOnTwoPrintersAtOnceBothSucceed) {
    AddPrinter("first");
    AddPrinter("second");
    const ChildOptions one = Options({"update", "--device", "virtual:first"});
    const ChildOptions two = Options({"update", "--device", "virtual:second"});
    const std::unique_ptr<ChildProcess> first = Start(one);
    const std::unique_ptr<ChildProcess> second = Start(two);
    const RunResult firstRun = Collect(*first, one);
    const RunResult secondRun = Collect(*second, two);
    EXPECT_EQ(firstRun.status, 0) << firstRun.err;
    EXPECT_EQ(secondRun.status, 0) << secondRun.err;
    for (const auto& printer : named) {
        EXPECT_EQ(Occurrences(printer->Output(), ": version now "), 13u);
    }
}

TEST_F(ConsoleProgram, ASecondRunOnAPrinterBeingUpdatedEndsAtOnceWithSeventyFive) {
    // The third data frame takes its time, which holds the first run in the transfer.
    AddPrinter("busy", {"--slow-frame", "data:3", "--delay", "1500"});
    const ChildOptions options = Options({"--json", "update"});
    const std::unique_ptr<ChildProcess> first = Start(options);
    ASSERT_TRUE(named.back()->WaitForOutput("slow: handled after")) << named.back()->Output();
    // Held where it stands, the first keeps the printer for as long as the second runs take:
    // they end while it is still in its transfer, not once it is done.
    first->Signal(SIGSTOP);

    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--json", "update"}, {"--json", "check", "--device", "virtual:busy"}}) {
        const RunResult second = Run(arguments);
        ASSERT_TRUE(second.exited);
        EXPECT_EQ(second.status, 75) << second.err;
        EXPECT_NE(second.err.find("in use by another update"), std::string::npos) << second.err;
        // Being written, the printer must not be turned off and on as message 2000 says.
        EXPECT_NE(second.err.find("do not power it off, wait for it to finish and run again"),
                  std::string::npos)
            << second.err;
        EXPECT_NE(second.err.find("Error: " + LoadCatalogueText(2026)), std::string::npos)
            << second.err;
        for (const std::string& output : {second.out, second.err}) {
            EXPECT_EQ(output.find("Printer is not connected"), std::string::npos) << output;
            EXPECT_EQ(output.find("OFF and then ON"), std::string::npos) << output;
        }
        const QJsonObject summary = ParseJson(second.out);
        EXPECT_EQ(summary["outcome"].toString(), "in-use");
        EXPECT_EQ(summary["message_id"].toInt(), 2026);
        EXPECT_EQ(summary["message"].toString().toStdString(), LoadCatalogueText(2026));
    }
    first->Signal(SIGCONT);
    const RunResult run = Collect(*first, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Occurrences(named.back()->Output(), ": version now "), 13u);

    // The history has all three, each under the printer's identifier.
    const std::vector<QJsonObject> history = HistoryEventsOf(HistoryEntriesUnder(state), "ended");
    ASSERT_EQ(history.size(), 3u);
    std::vector<std::string> outcomes;
    for (const QJsonObject& entry : history) {
        outcomes.push_back(entry["outcome"].toString().toStdString());
        EXPECT_EQ(entry["id"].toString(), "virtual:busy");
    }
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(outcomes, (std::vector<std::string>{"in-use", "in-use", "updated"}));
}

// Two printers, one of them being written by another run: whichever is counted first, the
// advice is to wait and not to power off (2026), never to disconnect one (2001), and the
// reason names the printer held and the way to take the other.
TEST_F(ConsoleProgram, TwoPrintersOneOfThemInUseGiveTheAdviceToWaitInEitherOrder) {
    // The third data frame takes its time, which holds the run in the transfer.
    const std::vector<std::string> slow = {"--slow-frame", "data:3", "--delay", "1500"};
    EmulatorProcess& first = AddPrinter("q-00", slow);
    EmulatorProcess& second = AddPrinter("q-01", slow);
    for (EmulatorProcess* held : {&first, &second}) {
        EmulatorProcess& free = held == &first ? second : first;
        const std::string heldId = "virtual:" + held->DevicePath().filename().string();
        const ChildOptions options = Options({"update", "--device", heldId});
        const std::unique_ptr<ChildProcess> holder = Start(options);
        ASSERT_TRUE(held->WaitForOutput("slow: handled after")) << held->Output();
        const std::size_t asked = Occurrences(free.Output(), "request");

        for (const char* command : {"check", "update"}) {
            const RunResult run = Run({"--json", command});
            EXPECT_EQ(run.status, 75) << command << run.err;
            const QJsonObject summary = ParseJson(run.out);
            EXPECT_EQ(summary["outcome"].toString(), "in-use") << command;
            EXPECT_EQ(summary["message_id"].toInt(), 2026) << command;
            const std::string detail = summary["detail"].toString().toStdString();
            EXPECT_NE(run.err.find(LoadCatalogueText(kMessageInUse) + "\n" + detail),
                      std::string::npos)
                << run.err;
            for (const std::string& said : std::vector<std::string>{
                     "2 printers of the model are attached", "holds " + heldId + ", which may be",
                     "do not power off or disconnect any printer", "--device ID"}) {
                EXPECT_NE(detail.find(said), std::string::npos) << command << ": " << detail;
            }
            EXPECT_EQ(run.err.find(LoadCatalogueText(kMessageTwoOrMorePrinters)), std::string::npos)
                << run.err;
        }
        // The free printer was asked nothing.
        EXPECT_EQ(Occurrences(free.Output(), "request"), asked) << free.Output();
        EXPECT_EQ(Collect(*holder, options).status, 0);
    }

    std::vector<std::string> outcomes;
    for (const QJsonObject& entry : HistoryEventsOf(HistoryEntriesUnder(state), "ended")) {
        outcomes.push_back(entry["outcome"].toString().toStdString());
    }
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(outcomes, (std::vector<std::string>{"in-use", "in-use", "in-use", "in-use", "updated",
                                                  "updated"}));
}

// ---------------------------------------------------------------------------------------
// Identifiers.

// A device name that would reorder or hide what a reader sees (a right-to-left override and
// a C1 control) is written the same way, escaped, in every JSON: list, the summary and the
// history name one printer by one identifier. The emulator takes no such name: its device
// is given a second directory of that name, with the same sockets linked into it.
// A device directory of that name beside the printer's, served by the same printer.
void LinkDevice(const fs::path& printer, const fs::path& linked) {
    fs::create_directory(linked);
    fs::permissions(linked, fs::perms::owner_all);
    for (const fs::directory_entry& entry : fs::directory_iterator(printer)) {
        fs::create_hard_link(entry.path(), linked / entry.path().filename());
    }
}

TEST_F(ConsoleProgram, ADeviceNameWithControlsHasOneIdentifierInEveryJson) {
    AddPrinter("plain", {"--up-to-date"});
    const std::string name =
        "a\xe2\x80\xae"
        "b\xc2\x85"
        "c";
    LinkDevice(devices.Root() / "plain", devices.Root() / name);
    const std::string escaped = "\"id\":\"virtual:a\\u202eb\\u0085c\"";

    const RunResult list = Run({"--json", "list"});
    ASSERT_EQ(list.status, 0) << list.err;
    const RunResult check = Run({"--json", "check", "--device", "virtual:" + name});
    ASSERT_EQ(check.status, 0) << check.err;
    const RunResult history = Run({"history", "--json"});
    ASSERT_EQ(history.status, 0) << history.err;
    for (const RunResult* run : {&list, &check, &history}) {
        EXPECT_NE(run->out.find(escaped), std::string::npos) << run->out;
        EXPECT_EQ(run->out.find("\xe2\x80\xae"), std::string::npos) << run->out;
        EXPECT_EQ(run->out.find("\xc2\x85"), std::string::npos) << run->out;
    }
}

// A symbolic link to a printer's directory is no second printer: the list shows one, and
// every printer is updated once.
TEST_F(ConsoleProgram, ALinkToAPrinterIsNotASecondPrinter) {
    EmulatorProcess& printer = AddPrinter("real");
    fs::create_directory_symlink(printer.DevicePath(), devices.Root() / "alias");
    const RunResult list = Run({"--json", "list"});
    EXPECT_EQ(list.status, 0) << list.err;
    const std::map<std::string, QJsonObject> listed = ListedById(list.out);
    EXPECT_EQ(listed.size(), 1u) << list.out;
    EXPECT_EQ(listed.count("virtual:real"), 1u) << list.out;

    const RunResult run = Run({"--json", "update", "--all"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::map<std::string, QJsonObject> results = ResultsById(ParseJson(run.out));
    ASSERT_EQ(results.size(), 1u) << run.out;
    EXPECT_EQ(results.at("virtual:real")["outcome"].toString(), "updated");
    EXPECT_EQ(Occurrences(printer.Output(), ": version now "), 13u);
}

// Names that differ only in bytes that are not UTF-8, or in a backslash spelled out, keep
// identifiers of their own in the JSON and the text, and each identifier, as the JSON or the
// text shows it, finds its printer again.
TEST_F(ConsoleProgram, IdentifiersThatDifferStayApartAndFindTheirPrinterAgain) {
    struct Case {
        std::string name;
        std::string id;
        // As the list's text shows it.
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"x\xff", "virtual:x\\xff", "virtual:x\\xff"},
        {"x\xfe", "virtual:x\\xfe", "virtual:x\\xfe"},
        {"x\\xff", "virtual:x\\\\xff", "virtual:x\\\\xff"},
        {"x\xef\xbf\xbd", "virtual:x\xef\xbf\xbd", "virtual:x\\xef\\xbf\\xbd"},
    };
    for (std::size_t at = 0; at < cases.size(); ++at) {
        const EmulatorProcess& printer = AddPrinter("p" + std::to_string(at), {"--up-to-date"});
        LinkDevice(printer.DevicePath(), devices.Root() / cases[at].name);
    }
    const RunResult list = Run({"--json", "list"});
    ASSERT_EQ(list.status, 0) << list.err;
    const std::map<std::string, QJsonObject> listed = ListedById(list.out);
    EXPECT_EQ(listed.size(), 2 * cases.size()) << list.out;
    const RunResult text = Run({"list"});
    for (const Case& c : cases) {
        EXPECT_EQ(listed.count(c.id), 1u) << c.id << "\n" << list.out;
        EXPECT_NE(text.out.find("\n" + c.shown + " "), std::string::npos) << text.out;
        for (const std::string& given : {c.id, c.shown}) {
            const RunResult check = Run({"--json", "check", "--device", given});
            EXPECT_EQ(check.status, 0) << given << check.err;
            EXPECT_EQ(ParseJson(check.out)["id"].toString().toStdString(), c.id) << given;
        }
    }
    std::set<std::string> recorded;
    for (const QJsonObject& entry : HistoryEventsOf(HistoryEntriesUnder(state), "ended")) {
        recorded.insert(entry["id"].toString().toStdString());
    }
    EXPECT_EQ(recorded.size(), cases.size());
    const RunResult history = Run({"history"});
    for (const Case& c : cases) {
        EXPECT_EQ(Occurrences(history.out, " " + c.shown + " "), 2u) << history.out;
    }
}

}  // namespace
