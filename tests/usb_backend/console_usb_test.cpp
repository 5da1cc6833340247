// The console program's list and --device against two USB printers on two ports, emulated by
// umockdev: the program runs as a child of this test and inherits its testbed, whose printers
// this process plays.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <array>
#include <filesystem>
#include <mutex>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/printer_bytes.h"
#include "tests/support/scoped_current_directory.h"
#include "tests/usb_backend/console_over_usb.h"
#include "tests/usb_backend/played_usb_printer.h"
#include "tests/usb_backend/scripted_usb_printer.h"
#include "update/lut_segments.h"

namespace {

namespace fs = std::filesystem;

UsbPrinterDescription OnPort(std::uint8_t address, std::uint8_t port, std::string serial = {}) {
    UsbPrinterDescription description;
    description.address = address;
    description.port = port;
    description.serial = std::move(serial);
    return description;
}

class ConsoleOverUsb : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(testbed.Ready()) << "run under umockdev-wrapper"; }

    ConsoleRun Console(const std::vector<std::string>& arguments) { return console.Run(arguments); }

    UsbTestbed testbed;
    ScopedCurrentDirectory scratch;
    ConsoleOverUsbRunner console{scratch.Path()};
};

TEST_F(ConsoleOverUsb, ListsPrintersOnTwoPortsAndUpdatesTheOneNamed) {
    ScriptedUsbPrinter* withSerial = testbed.Add(OnPort(2, 2, "KV0042"));
    ScriptedUsbPrinter* withoutSerial = testbed.Add(OnPort(3, 3));
    ASSERT_NE(withSerial, nullptr);
    ASSERT_NE(withoutSerial, nullptr);
    PlayedPrinter second(*withSerial);
    PlayedPrinter third(*withoutSerial);

    ConsoleRun list = Console({"list"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out,
              "PRINTER         BACKEND  FOUND\n"
              "usb:1-2:KV0042  usb      opened, ready, holds OLDNAME, needs the update\n"
              "usb:1-3         usb      opened, ready, holds OLDNAME, needs the update\n");
    EXPECT_EQ(second.DataFrames() + third.DataFrames(), 0);

    // Two printers and none named: one too many, as for the window.
    EXPECT_EQ(Console({"update"}).status, 21);

    // Named without its serial number, the printer on port 3 alone is updated.
    const ConsoleRun update = Console({"--json", "update", "--device", "usb:1-3"});
    EXPECT_EQ(update.status, 0) << update.err;
    EXPECT_EQ(third.DataFrames(), 13);
    EXPECT_EQ(second.DataFrames(), 0);
    const QJsonObject summary =
        QJsonDocument::fromJson(QByteArray::fromStdString(update.out)).object();
    EXPECT_EQ(summary["id"].toString(), "usb:1-3") << update.out;
    EXPECT_EQ(summary["outcome"].toString(), "updated");

    list = Console({"--json", "list"});
    ASSERT_EQ(list.status, 0) << list.err;
    const QJsonArray printers =
        QJsonDocument::fromJson(QByteArray::fromStdString(list.out)).object()["printers"].toArray();
    ASSERT_EQ(printers.size(), 2) << list.out;
    EXPECT_EQ(printers[0].toObject()["id"].toString(), "usb:1-2:KV0042");
    EXPECT_EQ(printers[0].toObject()["backend"].toString(), "usb");
    EXPECT_TRUE(printers[0].toObject()["update_needed"].toBool());
    EXPECT_EQ(printers[1].toObject()["id"].toString(), "usb:1-3");
    EXPECT_FALSE(printers[1].toObject()["update_needed"].toBool(true));

    // A printer on another port, or another printer on the same one, is not attached.
    for (const char* absent : {"usb:1-4", "usb:1-2:KV0043"}) {
        const ConsoleRun check = Console({"check", "--device", absent});
        EXPECT_EQ(check.status, 20) << absent << check.err;
        EXPECT_NE(check.err.find(std::string(absent) + " is not attached"), std::string::npos)
            << check.err;
    }

    // Named without the serial number it has, the printer is reported by its whole
    // identifier, serial number and all.
    const ConsoleRun bySerial = Console({"--json", "update", "--device", "usb:1-2"});
    EXPECT_EQ(bySerial.status, 0) << bySerial.err;
    EXPECT_EQ(second.DataFrames(), 13);
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(bySerial.out)).object()["id"],
              "usb:1-2:KV0042")
        << bySerial.out;
}

// A backslash in a serial number is written "\\" in the identifier, which finds the printer
// again.
TEST_F(ConsoleOverUsb, ASerialNumberWithABackslashRoundTrips) {
    ScriptedUsbPrinter* printer = testbed.Add(OnPort(2, 2, "KV\\x41"));
    ASSERT_NE(printer, nullptr);
    PlayedPrinter played(*printer);
    const ConsoleRun list = Console({"--json", "list"});
    ASSERT_EQ(list.status, 0) << list.err;
    const QJsonArray printers =
        QJsonDocument::fromJson(QByteArray::fromStdString(list.out)).object()["printers"].toArray();
    ASSERT_EQ(printers.size(), 1) << list.out;
    const QString id = printers[0].toObject()["id"].toString();
    EXPECT_EQ(id, "usb:1-2:KV\\\\x41");

    const ConsoleRun check = Console({"--json", "check", "--device", id.toStdString()});
    const QJsonObject summary =
        QJsonDocument::fromJson(QByteArray::fromStdString(check.out)).object();
    EXPECT_EQ(summary["outcome"].toString(), "update-needed") << check.err;
    EXPECT_EQ(summary["id"], id);
    // Read as an escape, the same text would name another serial number.
    EXPECT_EQ(Console({"check", "--device", "usb:1-2:KV\\x41"}).status, 20);
}

}  // namespace
