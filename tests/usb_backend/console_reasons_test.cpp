// The console program against USB printers emulated by umockdev, where the device library
// says why a printer it counts cannot be opened: a node the user may not open, and a printer
// that another update holds. The program runs as a child of this test and inherits its
// testbed, whose printers this process plays.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/printer_bytes.h"
#include "tests/support/scoped_current_directory.h"
#include "tests/support/scoped_environment.h"
#include "tests/usb_backend/console_over_usb.h"
#include "tests/usb_backend/scripted_usb_printer.h"
#include "usb/printer_directory.h"
#include "usb/printer_port.h"
#include "usb/usb_library.h"

namespace {

namespace fs = std::filesystem;

class ConsoleReasonsOverUsb : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(testbed.Ready()) << "run under umockdev-wrapper";
        runtime = scratch.Path() / "run";
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    }

    ConsoleRun Console(const std::vector<std::string>& arguments,
                       bool withoutCapabilities = false) {
        return console.Run(arguments, {{"XDG_RUNTIME_DIR", runtime.string()}}, withoutCapabilities);
    }

    static QJsonObject Summary(const ConsoleRun& run) {
        return QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    }

    // The line after the message "Printer is not connected." (2000), which is three lines.
    static std::string ReasonAfterNoPrinter(const std::string& err) {
        const std::string last = "And please download again.\n";
        const auto at = err.find(last);
        if (at == std::string::npos) {
            return {};
        }
        const auto start = at + last.size();
        return err.substr(start, err.find('\n', start) - start);
    }

    ScopedEnvironment environment;
    UsbTestbed testbed;
    ScopedCurrentDirectory scratch;
    fs::path runtime;
    ConsoleOverUsbRunner console{scratch.Path()};
};

TEST_F(ConsoleReasonsOverUsb, NodeTheUserCannotOpenIsMessage2000WithThePermissionAndTheNode) {
    UsbPrinterDescription description;
    description.address = 7;
    description.port = 4;
    ASSERT_NE(testbed.Add(description), nullptr);
    if (geteuid() == 0 && access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "running as root without setpriv to shed the capabilities";
    }
    const char* mockRoot = std::getenv("UMOCKDEV_DIR");
    ASSERT_NE(mockRoot, nullptr);
    fs::permissions(fs::path(mockRoot) / "dev/bus/usb/001/007", fs::perms::none,
                    fs::perm_options::replace);

    const ConsoleRun run = Console({"--json", "update"}, true);
    EXPECT_EQ(run.status, 20) << run.err;
    EXPECT_EQ(run.err.rfind("Error: Printer is not connected.\n", 0), 0u) << run.err;
    const std::string reason = ReasonAfterNoPrinter(run.err);
    EXPECT_NE(reason.find("permission denied on /dev/bus/usb/001/007"), std::string::npos)
        << run.err;
    EXPECT_NE(reason.find("udev rule"), std::string::npos) << reason;
    const QJsonObject summary = Summary(run);
    EXPECT_EQ(summary["message_id"].toInt(), 2000) << run.out;
    EXPECT_EQ(summary["detail"].toString().toStdString(), reason) << run.out;
}

// Two printers, the second claimed by another update: the advice is to wait, not to
// disconnect one, and the reason names the printer held.
TEST_F(ConsoleReasonsOverUsb, APrinterHeldAmongTwoGivesTheAdviceToWait) {
    for (const std::uint8_t port : {2, 3}) {
        UsbPrinterDescription description;
        description.address = port;
        description.port = port;
        ASSERT_NE(testbed.Add(description), nullptr);
    }
    ScopedEnvironment usbOnly;
    usbOnly.Set("VELQPORT_BACKEND", "usb");
    if (usbLibrary.module == nullptr) {
        ASSERT_TRUE(usbLibrary.Bind("Velqport.dll"));
    }
    ASSERT_TRUE(PrinterDirectory::Select("usb:1-3"));
    CPrinterPort holder;
    ASSERT_TRUE(holder.Open());
    PrinterDirectory::Select("");

    const ConsoleRun run = Console({"--json", "update"});
    EXPECT_EQ(run.status, 75) << run.err;
    const QJsonObject summary = Summary(run);
    EXPECT_EQ(summary["message_id"].toInt(), 2026) << run.out;
    const std::string detail = summary["detail"].toString().toStdString();
    EXPECT_NE(detail.find("holds usb:1-3, which may be"), std::string::npos) << detail;
    EXPECT_NE(detail.find("--device ID"), std::string::npos) << detail;
}

TEST_F(ConsoleReasonsOverUsb, PrinterHeldByAnotherUpdateIsSaidToBeInUse) {
    ScriptedUsbPrinter* printer = testbed.Add({});
    ASSERT_NE(printer, nullptr);
    printer->Answer([](const Bytes& frame) -> std::vector<Bytes> {
        if (frame == printer_bytes::kStatusRequest) {
            return {printer_bytes::ReadyReply()};
        }
        if (frame == printer_bytes::kVersionRequest) {
            return {printer_bytes::VersionReply({"SLTA7170"})};
        }
        return {};
    });
    // This process is the other update: it holds the printer open meanwhile.
    ScopedEnvironment usbOnly;
    usbOnly.Set("VELQPORT_BACKEND", "usb");
    if (usbLibrary.module == nullptr) {
        ASSERT_TRUE(usbLibrary.Bind("Velqport.dll"));
    }
    CPrinterPort holder;
    ASSERT_TRUE(holder.Open());

    const ConsoleRun run = Console({"--json", "check"});
    // Its own message, which does not say to power off a printer being written, and the
    // status of a printer that is busy with another update.
    EXPECT_EQ(run.status, 75) << run.err;
    const std::string message =
        "Error: The printer is being updated by another program.\nDo not power off the "
        "printer.\nPlease wait, and download again.\n";
    ASSERT_EQ(run.err.rfind(message, 0), 0u) << run.err;
    EXPECT_EQ(run.err.find("Printer is not connected"), std::string::npos) << run.err;
    EXPECT_EQ(Summary(run)["message_id"].toInt(), 2026) << run.out;
    const std::string reason =
        run.err.substr(message.size(), run.err.find('\n', message.size()) - message.size());
    EXPECT_NE(reason.find("held by another program"), std::string::npos) << run.err;
    EXPECT_NE(reason.find("in use by another update or program"), std::string::npos) << reason;
    EXPECT_EQ(Summary(run)["detail"].toString().toStdString(), reason) << run.out;

    // Let go of, it is the console's again.
    holder.Close();
    EXPECT_EQ(Console({"check"}).status, 2);
}

}  // namespace
