// The console program's list of attached printers, as a whole process against printer
// emulators: what it shows of each, one status query each, asked side by side.
#include <gtest/gtest.h>
#include <signal.h>

#include <QJsonObject>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/console_program.h"
#include "tests/support/emulated_printer.h"
#include "usb/printer_directory.h"
#include "usb/printer_port.h"
#include "usb/usb_library.h"

namespace {

TEST_F(ConsoleProgram, ListShowsEachAttachedPrinterOnItsOwnLineAndWritesNothing) {
    // None: the header alone, and why on standard error.
    RunResult run = Run({"list"});
    EXPECT_EQ(run.status, 20) << run.err;
    EXPECT_EQ(run.out, "PRINTER  BACKEND  FOUND\n");
    EXPECT_NE(run.err.find("no printer is attached\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("connect the printer and turn it on."), std::string::npos) << run.err;
    run = Run({"list", "--json"});
    EXPECT_EQ(run.status, 20);
    EXPECT_TRUE(ListedById(run.out).empty()) << run.out;
    // It says how it ended as every command's JSON does.
    EXPECT_FALSE(ParseJson(run.out)["ok"].toBool(true)) << run.out;
    EXPECT_EQ(ParseJson(run.out)["exit_status"].toInt(), 20) << run.out;

    // One.
    AddPrinter("older");
    run = Run({"list"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "PRINTER        BACKEND  FOUND\n"
              "virtual:older  virtual  opened, ready, holds SLTA7170, needs the update\n");

    // Three, one of them held by another program (this test), which the list cannot open.
    AddPrinter("current", {"--up-to-date"});
    AddPrinter("printing", {"--printing"});
    ASSERT_TRUE(usbLibrary.Bind(kUsbLibraryName));
    ASSERT_TRUE(PrinterDirectory::Select("virtual:printing"));
    CPrinterPort holder;
    ASSERT_TRUE(holder.Open());
    PrinterDirectory::Select("");

    run = Run({"list"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Occurrences(run.out, "\n"), 4u) << run.out;
    EXPECT_EQ(run.out.rfind("PRINTER ", 0), 0u) << run.out;
    EXPECT_NE(
        run.out.find("virtual:current   virtual  opened, ready, holds SLTA7180, up to date\n"),
        std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("virtual:printing  virtual  not opened: "), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("in use by another update or program"), std::string::npos) << run.out;

    run = Run({"--json", "list"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ParseJson(run.out)["ok"].toBool(false)) << run.out;
    EXPECT_EQ(ParseJson(run.out)["exit_status"], QJsonValue(0)) << run.out;
    std::map<std::string, QJsonObject> listed = ListedById(run.out);
    ASSERT_EQ(listed.size(), 3u) << run.out;
    EXPECT_EQ(listed["virtual:older"]["backend"].toString(), "virtual");
    EXPECT_EQ(listed["virtual:older"]["state"].toString(), "ready");
    EXPECT_EQ(listed["virtual:older"]["before"].toString(), "SLTA7170");
    EXPECT_TRUE(listed["virtual:older"]["update_needed"].toBool());
    EXPECT_EQ(listed["virtual:older"]["detail"], QJsonValue(""));
    EXPECT_FALSE(listed["virtual:current"]["update_needed"].toBool(true));
    EXPECT_TRUE(listed["virtual:printing"]["state"].isNull());
    EXPECT_TRUE(listed["virtual:printing"]["in_use"].toBool());
    EXPECT_FALSE(listed["virtual:older"]["in_use"].toBool(true));
    EXPECT_NE(listed["virtual:printing"]["detail"].toString().toStdString().find("in use"),
              std::string::npos);

    // Once it is let go, its state shows; nothing was ever written to any of them.
    holder.Close();
    listed = ListedById(Run({"--json", "list"}).out);
    EXPECT_EQ(listed["virtual:printing"]["state"].toString(), "printing");
    for (const auto& printer : named) {
        EXPECT_EQ(printer->Output().find("data frame"), std::string::npos) << printer->Output();
    }
    // A list is no update: the history has nothing of it.
    EXPECT_FALSE(fs::exists(HistoryFile()));
}

// One status query each, without waiting: a printer busy for a single query is busy.
TEST_F(ConsoleProgram, ListTellsEachStateFromOneStatusQuery) {
    const std::map<std::string, std::vector<std::string>> printersByState = {
        {"busy", {"--busy", "1"}}, {"printing", {"--printing"}}, {"error", {"--error", "3"}},
        {"menu", {"--menu"}},      {"ready", {"--up-to-date"}},
    };
    for (const auto& [state, options] : printersByState) {
        AddPrinter(state, options);
    }
    const RunResult run = Run({"list", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, QJsonObject> listed = ListedById(run.out);
    for (const auto& [state, options] : printersByState) {
        EXPECT_EQ(listed["virtual:" + state]["state"].toString().toStdString(), state) << run.out;
    }
    EXPECT_EQ(Occurrences(named.front()->Output(), "status request"), 1u)
        << named.front()->Output();
}

// The printers of list are asked side by side: one that is slow to answer holds up none of
// the others, and the list keeps their order all the same.
TEST_F(ConsoleProgram, ListAsksEachPrinterWhileTheOthersAnswer) {
    EmulatorProcess& first = AddPrinter("a-first");
    EmulatorProcess& second = AddPrinter("b-second");
    const ChildOptions options = Options({"list"});
    const std::unique_ptr<ChildProcess> child = Start(options);
    // The first one is held still once asked for its status: the second is asked meanwhile.
    ASSERT_TRUE(first.WaitForOutput("status request")) << first.Output();
    first.Process().Signal(SIGSTOP);
    const bool secondAsked = second.WaitForOutput("version request");
    first.Process().Signal(SIGCONT);
    EXPECT_TRUE(secondAsked) << second.Output();
    const RunResult run = Collect(*child, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "PRINTER           BACKEND  FOUND\n"
              "virtual:a-first   virtual  opened, ready, holds SLTA7170, needs the update\n"
              "virtual:b-second  virtual  opened, ready, holds SLTA7170, needs the update\n");
}

}  // namespace
