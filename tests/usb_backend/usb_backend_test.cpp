// The device library's USB backend through real libusb, against printers that umockdev
// emulates at the kernel's interface: counting, the pipes found from the descriptors, the
// transfers and their failures, the claim of the interface.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "platform/system/files.h"
#include "printer_ids.h"
#include "protocol/status_query.h"
#include "tests/support/channels_opened.h"
#include "tests/support/emulated_printer.h"
#include "tests/support/manual_clock.h"
#include "tests/support/named_rows.h"
#include "tests/support/printer_bytes.h"
#include "tests/support/recording_host.h"
#include "tests/support/scoped_current_directory.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scripted_printer.h"
#include "tests/support/scripted_usb.h"
#include "tests/support/transfer_limits.h"
#include "tests/usb_backend/scripted_usb_printer.h"
#include "update/lut_update.h"
#include "usb/port_diagnosis.h"
#include "usb/printer_directory.h"
#include "usb/printer_port.h"
#include "usb/usb_library.h"

namespace {

using named_rows::PrintTo;

using ::testing::ElementsAre;

// Puts each test on its own emulated USB bus and drives the device library against it. A test adds
// printers to the testbed, scripts what a frame earns, then goes in through CPrinterPort or
// through the raw handles of usbLibrary, and at the end compares what came back with what the
// printer recorded. The testbed and the environment are new for each test, while the bound library
// is shared by the tests of one process. Tests of exclusive use start a second process, which
// inherits the testbed and so competes for the same printer.
class UsbBackend : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(testbed.Ready()) << "run under umockdev-wrapper";
        // Keeps emulated virtual printers out of the counts. With the variable unset, as in
        // UsbPrintersComeBeforeTheVirtualOnesByDefault, an attached emulator is numbered along
        // with the USB printers.
        environment.Set("VELQPORT_BACKEND", "usb");
        // usbLibrary lives outside the fixture, so a module bound by an earlier test in this
        // process is kept and only a null one is bound.
        if (usbLibrary.module == nullptr) {
            ASSERT_TRUE(usbLibrary.Bind("Velqport.dll"));
        }
    }

    // Needed before a test opens handles through usbLibrary directly; tests that stay with
    // CPrinterPort do without it. A failed assertion here returns from this helper only, and the
    // calling test goes on.
    static void SelectPrinterModel() {
        ASSERT_NE(usbLibrary.setVenderID(LUT_PRINTER_VENDOR_ID), 0u);
        const std::uint16_t product = LUT_PRINTER_PRODUCT_ID;
        usbLibrary.setProductID(&product, 1);
    }

    // A printer that answers a version request with its versions and a status request with
    // ready.
    ScriptedUsbPrinter* AddAnsweringPrinter(UsbPrinterDescription description = {}) {
        // Null is passed on to the caller, so each test asserts on the pointer before it uses it.
        ScriptedUsbPrinter* printer = testbed.Add(description);
        if (printer != nullptr) {
            printer->Answer([](const Bytes& frame) -> std::vector<Bytes> {
                if (frame == printer_bytes::kVersionRequest) {
                    return {printer_bytes::VersionReply({"SLTA7170"})};
                }
                if (frame == printer_bytes::kStatusRequest) {
                    return {printer_bytes::ReadyReply()};
                }
                // An empty list is silence, not an empty reply: a read after such a frame has
                // nothing to take.
                return {};
            });
        }
        return printer;
    }

    // Sends one version request and returns exactly the bytes that arrived. The read fills the
    // 124-byte buffer before resize cuts it to the count, so a full reply keeps its 124 bytes and
    // a failed read, which counts 0, gives an empty vector. Callers that look into the reply can
    // check the size first.
    static Bytes AskVersions(CPrinterPort& port) {
        const Bytes& request = printer_bytes::kVersionRequest;
        EXPECT_EQ(port.Write(request.data(), static_cast<DWORD>(request.size())), request.size());
        Bytes reply(124);
        reply.resize(port.Read(reply.data(), static_cast<DWORD>(reply.size())));
        return reply;
    }

    ScopedEnvironment environment;
    // Owns the printers, so the pointers that Add returns hold for the whole test body but not
    // beyond the test.
    UsbTestbed testbed;
};

// A printer that says which it is in the first name of its version reply.
void AnswerWithName(ScriptedUsbPrinter& printer, const std::string& name) {
    // The name is captured by value because the handler stays with the printer after this call,
    // when the caller's string, often a temporary made from a literal, is gone.
    printer.Answer([name](const Bytes& frame) -> std::vector<Bytes> {
        if (frame == printer_bytes::kVersionRequest) {
            return {printer_bytes::VersionReply({name})};
        }
        return {};
    });
}

// Opens the channel of device 0 from another process, which inherits the testbed; its exit
// status: 0 opened, 1 failed.
int OpenInAnotherProcess(const char* channel) {
    const std::filesystem::path bin = std::getenv("LUT_TEST_BIN_DIR");
    ChildOptions options;
    options.arguments = {(bin / "velqport_open_device").string(), VELQPORT_LIBRARY_PATH, channel};
    ChildProcess child(options);
    // A child that overruns its time or dies by a signal gives -1, which no exit status can equal,
    // so a crash is not mistaken for the 1 of a refused open.
    if (!child.WaitForExit(kProcessPatience) || !WIFEXITED(child.Status())) {
        return -1;
    }
    return WEXITSTATUS(child.Status());
}

// ---- counting ----

struct CountCase {
    const char* name;
    std::vector<UsbPrinterDescription> devices;
    std::int32_t expected;
};

class UsbCount : public UsbBackend, public ::testing::WithParamInterface<CountCase> {};

TEST_P(UsbCount, CountsThePrintersOfTheModel) {
    for (const UsbPrinterDescription& device : GetParam().devices) {
        ASSERT_NE(testbed.Add(device), nullptr);
    }
    CPrinterPort port;
    EXPECT_EQ(port.CountPrinters(), GetParam().expected);
    // The second count would differ if the first had left a device open, claimed or dropped from
    // the list.
    EXPECT_EQ(port.CountPrinters(), GetParam().expected) << "counting leaves them as they were";
}

// Bus and port make the identifier, bus and address make the device node: OnBus(1, 7, 4) is
// usb:1-4 at /dev/bus/usb/001/007. The default product is the one the other tests count as the
// model; 0x7301 stands for a neighbour that must be passed over.
UsbPrinterDescription OnBus(std::uint8_t bus, std::uint8_t address, std::uint8_t port,
                            std::uint16_t product = 0x7300) {
    UsbPrinterDescription description;
    description.bus = bus;
    description.address = address;
    description.port = port;
    description.product = product;
    return description;
}

// The last row puts the foreign product on the lower port, ahead of the real printer, and still
// expects a count of 1.
INSTANTIATE_TEST_SUITE_P(
    Rows, UsbCount,
    ::testing::Values(CountCase{"None", {}, 0}, CountCase{"One", {OnBus(1, 2, 1)}, 1},
                      CountCase{"Two", {OnBus(1, 2, 1), OnBus(1, 3, 2)}, 2},
                      CountCase{"OtherProductIsNotCounted", {OnBus(1, 2, 1, 0x7301)}, 0},
                      CountCase{
                          "OtherProductTakesNoIndex", {OnBus(1, 2, 1, 0x7301), OnBus(1, 3, 2)}, 1}),
    named_rows::RowName{});

// Each printer replies with its own bus and port as its name, so reading the names at indexes 0, 1
// and 2 reveals the numbering. Added as B2P1, B1P3, B1P1, they must come back as B1P1, B1P3, B2P1.
TEST_F(UsbBackend, DevicesAreNumberedByBusThenPort) {
    // Added out of order: bus 2 first, then bus 1 on its third and its first port.
    const UsbPrinterDescription devices[] = {OnBus(2, 2, 1), OnBus(1, 5, 3), OnBus(1, 4, 1)};
    const char* names[] = {"B2P1", "B1P3", "B1P1"};
    for (int i = 0; i < 3; ++i) {
        ScriptedUsbPrinter* printer = testbed.Add(devices[i]);
        ASSERT_NE(printer, nullptr);
        AnswerWithName(*printer, names[i]);
    }
    SelectPrinterModel();
    std::vector<std::string> order;
    for (std::uint32_t index = 0; index < 3; ++index) {
        // The two directions are separate handles on the same index: PIPE00 carries the request
        // out and PIPE01 brings the reply in.
        HANDLE toPrinter = usbLibrary.usbOpenBulk("PIPE00", index);
        HANDLE fromPrinter = usbLibrary.usbOpenBulk("PIPE01", index);
        ASSERT_NE(toPrinter, INVALID_HANDLE_VALUE);
        ASSERT_NE(fromPrinter, INVALID_HANDLE_VALUE);
        const Bytes& request = printer_bytes::kVersionRequest;
        DWORD moved = 0;
        EXPECT_TRUE(WriteFile(toPrinter, request.data(), static_cast<DWORD>(request.size()), &moved,
                              nullptr));
        Bytes reply(124);
        EXPECT_TRUE(ReadFile(fromPrinter, reply.data(), 124, &moved, nullptr));
        // The first name starts 4 bytes into the reply, and the string ends at the first zero byte
        // after it.
        order.push_back(std::string(reinterpret_cast<const char*>(reply.data()) + 4));
        CloseHandle(toPrinter);
        CloseHandle(fromPrinter);
    }
    EXPECT_THAT(order, ElementsAre("B1P1", "B1P3", "B2P1"));
    // Three printers take indexes 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(usbLibrary.usbOpenBulk("PIPE00", 3), INVALID_HANDLE_VALUE);
}

TEST_F(UsbBackend, UsbPrintersComeBeforeTheVirtualOnesByDefault) {
    TestDeviceRoot root;
    ScopedEnvironment both;
    // Undoes the fixture's restriction to USB for this test, so that both kinds of device are
    // listed.
    both.Set("VELQPORT_BACKEND", std::nullopt);
    EmulatorProcess emulator(root, "virtual", {"--holds", "0=VIRTUAL"});
    // The count below expects two devices, so the emulator has to be attached before it is taken.
    ASSERT_TRUE(emulator.WaitAttached()) << emulator.Output();
    ScriptedUsbPrinter* printer = testbed.Add({});
    ASSERT_NE(printer, nullptr);
    AnswerWithName(*printer, "ON_USB");
    CPrinterPort port;
    ASSERT_EQ(port.CountPrinters(), 2) << "a printer and an emulator are two printers";
    // Open takes no index and goes to the first device; the name ON_USB in the reply therefore
    // shows which kind was numbered first.
    ASSERT_TRUE(port.Open());
    const Bytes reply = AskVersions(port);
    ASSERT_EQ(reply.size(), 124u);
    EXPECT_EQ(printer_bytes::NameInVersionReply(reply, 0), "ON_USB");
    port.Close();

    // The same port object is used again after Close: the count and the open that follow obey the
    // new setting, and only the emulator is left.
    both.Set("VELQPORT_BACKEND", "virtual");
    EXPECT_EQ(port.CountPrinters(), 1);
    ASSERT_TRUE(port.Open());
    EXPECT_EQ(printer_bytes::NameInVersionReply(AskVersions(port), 0), "VIRTUAL");
}

// ---- the pipes ----

TEST_F(UsbBackend, PipesAreTheFirstBulkEndpointsOfTheDescriptors) {
    UsbPrinterDescription description;
    // An interrupt endpoint first, and a second pair of bulk endpoints after the first.
    description.endpoints = {
        {0x83, 3, 64}, {0x02, 2, 512}, {0x84, 2, 512}, {0x05, 2, 512}, {0x86, 2, 512}};
    ScriptedUsbPrinter* printer = AddAnsweringPrinter(description);
    ASSERT_NE(printer, nullptr);
    CPrinterPort port;
    ASSERT_TRUE(port.Open());
    const Bytes reply = AskVersions(port);
    EXPECT_EQ(reply, printer_bytes::VersionReply({"SLTA7170"}));
    // Endpoint 0x83 is listed first but is an interrupt endpoint, and 0x05 is a bulk OUT endpoint
    // that comes later, so the request must have gone to 0x02.
    EXPECT_THAT(printer->FrameEndpoints(), ElementsAre(0x02));
}

TEST_F(UsbBackend, FrameThatFillsItsLastPacketIsEndedByAZeroLengthPacket) {
    ScriptedUsbPrinter* printer = AddAnsweringPrinter();
    ASSERT_NE(printer, nullptr);
    CPrinterPort port;
    ASSERT_TRUE(port.Open());
    // 1024 is exactly two packets of 512, so no short packet marks the end of the transfer and an
    // empty one has to follow. 1000 is 512 and 488, and the short second packet ends it by itself.
    const Bytes whole(1024, 0x5A);
    const Bytes partial(1000, 0x5A);
    EXPECT_EQ(port.Write(partial.data(), 1000), 1000u);
    EXPECT_EQ(printer->ZeroLengthPackets(), 0);
    EXPECT_EQ(port.Write(whole.data(), 1024), 1024u);
    EXPECT_EQ(printer->ZeroLengthPackets(), 1);
    // The empty packet is counted apart and does not appear as a frame of its own.
    EXPECT_EQ(printer->Frames(), (std::vector<Bytes>{partial, whole})) << "each frame whole";
}

TEST_F(UsbBackend, WrongDirectionsCarryNothing) {
    ScriptedUsbPrinter* printer = AddAnsweringPrinter();
    ASSERT_NE(printer, nullptr);
    SelectPrinterModel();
    HANDLE control = usbLibrary.usbOpenCont(0, 0);
    HANDLE toPrinter = usbLibrary.usbOpenBulk("PIPE00", 0);
    HANDLE fromPrinter = usbLibrary.usbOpenBulk("PIPE01", 0);
    ASSERT_NE(control, INVALID_HANDLE_VALUE);
    ASSERT_NE(toPrinter, INVALID_HANDLE_VALUE);
    ASSERT_NE(fromPrinter, INVALID_HANDLE_VALUE);
    const Bytes& request = printer_bytes::kVersionRequest;
    Bytes buffer(124);
    // A value no call here would report, so the 0 checked after the first failed write must have
    // been stored by that write.
    DWORD moved = 99;
    EXPECT_FALSE(WriteFile(fromPrinter, request.data(), 6, &moved, nullptr));
    EXPECT_EQ(moved, 0u);
    EXPECT_FALSE(WriteFile(control, request.data(), 6, &moved, nullptr));
    EXPECT_FALSE(ReadFile(toPrinter, buffer.data(), 124, &moved, nullptr));
    EXPECT_FALSE(ReadFile(control, buffer.data(), 124, &moved, nullptr));
    EXPECT_TRUE(printer->Frames().empty());
    // Pipe names are matched exactly, case included. The control handle comes from usbOpenCont, so
    // its name opens nothing here.
    for (const char* name : {"PIPE02", "pipe00", "control", ""}) {
        EXPECT_EQ(usbLibrary.usbOpenBulk(name, 0), INVALID_HANDLE_VALUE) << name;
    }
    for (HANDLE handle : {control, toPrinter, fromPrinter}) {
        CloseHandle(handle);
    }
}

// ---- failures ----

TEST_F(UsbBackend, SilentPrinterFailsTheReadAfterTheLimit) {
    // No Answer is given, so the printer takes the request and never replies.
    ASSERT_NE(testbed.Add({}), nullptr);
    CPrinterPort port;
    ASSERT_TRUE(port.Open());
    ExpectReadFailsAfterTheLimit(port, printer_bytes::kVersionRequest, 124);
}

TEST_F(UsbBackend, UnplugDuringAReadFailsItAndEveryLaterTransferAtOnce) {
    ScriptedUsbPrinter* printer = AddAnsweringPrinter();
    ASSERT_NE(printer, nullptr);
    CPrinterPort port;
    ASSERT_TRUE(port.Open());
    // Armed before the write, yet it acts only when a read is submitted: the 9 bytes still go out,
    // and the device vanishes under the first Read.
    printer->UnplugOnNextRead();
    const Bytes& request = printer_bytes::kStatusRequest;
    ASSERT_EQ(port.Write(request.data(), 9), 9u);
    Bytes reply(19);
    const auto start = SteadyClock::now();
    EXPECT_EQ(port.Read(reply.data(), 19), 0u);
    EXPECT_EQ(port.Write(request.data(), 9), 0u);
    EXPECT_EQ(port.Read(reply.data(), 19), 0u);
    // One limit covers all three failed calls together, so none of them may have waited out the
    // transfer timeout.
    EXPECT_LT(SecondsSince(start), kAtOnceSeconds);
    EXPECT_EQ(port.lastError, kPortTransferFailed);
    port.Close();
    // A fresh port has no failed handles to remember, so its refusal comes from the device itself.
    CPrinterPort again;
    EXPECT_FALSE(again.Open()) << "a printer that is gone does not open";
}

TEST_F(UsbBackend, StallFailsTheTransferAndIsClearedForTheNext) {
    ScriptedUsbPrinter* printer = AddAnsweringPrinter();
    ASSERT_NE(printer, nullptr);
    CPrinterPort port;
    ASSERT_TRUE(port.Open());
    printer->StallNextRead();
    const Bytes& request = printer_bytes::kStatusRequest;
    ASSERT_EQ(port.Write(request.data(), 9), 9u);
    Bytes reply(19);
    const auto start = SteadyClock::now();
    EXPECT_EQ(port.Read(reply.data(), 19), 0u);
    EXPECT_LT(SecondsSince(start), kAtOnceSeconds);
    // Checked before the next read, which shows that the halt was cleared as part of the failing
    // read and not put off until the endpoint was needed again.
    EXPECT_EQ(printer->HaltsCleared(), 1);
    // The reply to the first request is still waiting; the next read takes it.
    EXPECT_EQ(port.Read(reply.data(), 19), 19u);
    EXPECT_EQ(reply, printer_bytes::ReadyReply());
}

TEST_F(UsbBackend, ReplyLongerThanTheBufferFailsTheRead) {
    ScriptedUsbPrinter* printer = AddAnsweringPrinter();
    ASSERT_NE(printer, nullptr);
    CPrinterPort port;
    ASSERT_TRUE(port.Open());
    const Bytes& request = printer_bytes::kVersionRequest;
    ASSERT_EQ(port.Write(request.data(), 6), 6u);
    Bytes reply(124);
    // The 124-byte reply does not fit in the 19 bytes offered. The read reports 0 and not a
    // truncated 19, so a caller cannot take part of a reply for a whole one.
    EXPECT_EQ(port.Read(reply.data(), 19), 0u);
    ASSERT_EQ(port.Write(printer_bytes::kStatusRequest.data(), 9), 9u);
    // The result of 19 also shows that the overlong reply is used up; had it still been queued,
    // this read would have returned its 124 bytes.
    EXPECT_EQ(port.Read(reply.data(), 124), 19u) << "a shorter reply is a short read";
}

// ---- one process at a time ----

TEST_F(UsbBackend, ClaimedPrinterRefusesAnotherProcessUntilItIsReleased) {
    ScriptedUsbPrinter* printer = AddAnsweringPrinter();
    ASSERT_NE(printer, nullptr);
    CPrinterPort port;
    ASSERT_TRUE(port.Open());
    // The claim covers the whole interface: the other process is refused the control channel as
    // well as the pipe.
    EXPECT_EQ(OpenInAnotherProcess("PIPE00"), 1);
    EXPECT_EQ(OpenInAnotherProcess("control"), 1);
    // The handles of one process share the claim.
    SelectPrinterModel();
    HANDLE control = usbLibrary.usbOpenCont(0, 0);
    EXPECT_NE(control, INVALID_HANDLE_VALUE);
    CloseHandle(control);
    // Closing the control handle must not drop the claim, because the port still has its own
    // handles open; it goes with the last of them.
    EXPECT_TRUE(printer->Claimed());
    port.Close();
    EXPECT_FALSE(printer->Claimed());
    EXPECT_EQ(OpenInAnotherProcess("PIPE01"), 0);
    EXPECT_TRUE(port.Open()) << "and the other process released it when it closed";
}

// ---- identifiers and reasons ----

// What another process, which inherits the testbed, says when it opens PIPE00 of device 0:
// its exit status and the reason it printed. Without capabilities, when it is to see file
// modes as an ordinary user does (root passes over them).
struct OtherProcess {
    // Stays -1 unless the child exits by itself in time.
    int status = -1;
    // Starts with a number for the reason, then a space and the text: the tests below expect "2 "
    // for a denied node and "3 " for a printer in use.
    std::string said;
};

OtherProcess OpenPipeInAnotherProcess(const std::filesystem::path& scratch, bool shedCapabilities) {
    const std::filesystem::path bin = std::getenv("LUT_TEST_BIN_DIR");
    ChildOptions options;
    options.arguments = {(bin / "velqport_open_device").string(), VELQPORT_LIBRARY_PATH, "PIPE00"};
    if (shedCapabilities && geteuid() == 0) {
        // Goes in front, so that setpriv becomes the program and the opener its argument after the
        // double dash. Both sets are emptied because a program run by root regains its
        // capabilities from either the inheritable or the bounding set, and with them would pass
        // over file modes.
        options.arguments.insert(options.arguments.begin(), {"/usr/bin/setpriv", "--inh-caps=-all",
                                                             "--bounding-set=-all", "--"});
    }
    options.outputFile = (scratch / "open.out").string();
    options.environment["VELQPORT_BACKEND"] = "usb";
    ChildProcess child(options);
    OtherProcess result;
    if (child.WaitForExit(kProcessPatience) && WIFEXITED(child.Status())) {
        result.status = WEXITSTATUS(child.Status());
    }
    // Read after the wait, when a child that exited has written everything it had to say.
    result.said = ReadWholeFile(options.outputFile);
    return result;
}

TEST_F(UsbBackend, PrintersOnTwoPortsHaveTwoIdentifiersAndOneCanBeChosen) {
    UsbPrinterDescription withSerial = OnBus(1, 2, 2);
    withSerial.serial = "KV0042";
    const UsbPrinterDescription withoutSerial = OnBus(1, 3, 3);
    ScriptedUsbPrinter* first = testbed.Add(withSerial);
    ScriptedUsbPrinter* second = testbed.Add(withoutSerial);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    AnswerWithName(*first, "PORT_2");
    AnswerWithName(*second, "PORT_3");
    ASSERT_TRUE(PrinterDirectory::Available());
    // An identifier is the bus, the port and, if the device has one, the serial number; the
    // printer without a serial ends after its port.
    EXPECT_THAT(PrinterDirectory::AttachedIds(), ElementsAre("usb:1-2:KV0042", "usb:1-3"));

    CPrinterPort port;
    struct Row {
        const char* chosen;
        std::int32_t count;
        const char* reached;
    };
    // A choice without the serial still matches a printer that has one: usb:1-2 reaches the same
    // printer as usb:1-2:KV0042.
    for (const Row& row : {Row{"usb:1-3", 1, "PORT_3"}, Row{"usb:1-2:KV0042", 1, "PORT_2"},
                           Row{"usb:1-2", 1, "PORT_2"}, Row{"", 2, "PORT_2"}}) {
        // The choice is not tied to a port object: the one port declared above follows each new
        // selection at its next count and open.
        ASSERT_TRUE(PrinterDirectory::Select(row.chosen)) << row.chosen;
        EXPECT_EQ(port.CountPrinters(), row.count) << row.chosen;
        ASSERT_TRUE(port.Open()) << row.chosen;
        EXPECT_EQ(printer_bytes::NameInVersionReply(AskVersions(port), 0), row.reached)
            << row.chosen;
        port.Close();
    }

    // Another printer in the same port is not the one named; nor is a virtual device.
    for (const char* absent : {"usb:1-2:KV0043", "usb:1-4", "virtual:printer"}) {
        // Selecting a printer that is not attached succeeds. Its absence shows only afterwards, in
        // a count of 0 and a diagnosis that quotes the identifier.
        ASSERT_TRUE(PrinterDirectory::Select(absent));
        EXPECT_EQ(port.CountPrinters(), 0) << absent;
        const PortDiagnosis diagnosis = LastPortDiagnosis();
        EXPECT_EQ(diagnosis.reason, PortReason::NotSelected) << absent;
        EXPECT_NE(diagnosis.text.find(absent), std::string::npos) << diagnosis.text;
    }
    PrinterDirectory::Select("");
}

TEST_F(UsbBackend, DeviceOfAnotherVendorOrProductIsNeverOpened) {
    // Each with a serial number, which only an open could read.
    UsbPrinterDescription otherVendor = OnBus(1, 2, 1);
    // Each foreign device differs from the model in a single id, so a check that compared only the
    // vendor or only the product would let one of them through.
    otherVendor.vendor = LUT_PRINTER_VENDOR_ID + 1;
    otherVendor.serial = "OTHER1";
    UsbPrinterDescription otherProduct = OnBus(1, 3, 2, LUT_PRINTER_PRODUCT_ID + 1);
    otherProduct.serial = "OTHER2";
    UsbPrinterDescription printerOfTheModel = OnBus(1, 4, 3);
    printerOfTheModel.serial = "KV0003";
    ScriptedUsbPrinter* others[] = {testbed.Add(otherVendor), testbed.Add(otherProduct)};
    ScriptedUsbPrinter* printer = AddAnsweringPrinter(printerOfTheModel);
    ASSERT_NE(others[0], nullptr);
    ASSERT_NE(others[1], nullptr);
    ASSERT_NE(printer, nullptr);

    CPrinterPort port;
    EXPECT_EQ(port.CountPrinters(), 1);
    // The serial in this identifier can only be read from an opened device, so listing has to open
    // the model's printer while leaving the other two alone.
    EXPECT_THAT(PrinterDirectory::AttachedIds(), ElementsAre("usb:1-3:KV0003"));
    SelectPrinterModel();
    ExpectOnlyTheFirstIndexOpens();
    // Named by its port, and by its serial number, a device of another product is still not
    // one of the model.
    for (const char* named : {"usb:1-1", "usb:1-1:OTHER1", "usb:1-2", "usb:1-2:OTHER2"}) {
        ASSERT_TRUE(PrinterDirectory::Select(named));
        EXPECT_EQ(port.CountPrinters(), 0) << named;
        EXPECT_FALSE(port.Open()) << named;
    }
    PrinterDirectory::Select("");
    // Read last, so the counters cover every count, listing, selection and open attempted above.
    EXPECT_EQ(others[0]->Opens(), 0);
    EXPECT_EQ(others[1]->Opens(), 0);
    // Shows that the counter does move, without which the two zeros would prove little.
    EXPECT_GT(printer->Opens(), 0) << "the printer of the model was opened";
}

TEST_F(UsbBackend, NodeTheUserCannotOpenIsAttachedButDeniedWithItsPath) {
    ASSERT_NE(AddAnsweringPrinter(OnBus(1, 7, 4)), nullptr);
    // Root passes over file modes, so without setpriv the open would succeed and there would be no
    // denial to test.
    if (geteuid() == 0 && access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "running as root without setpriv to shed the capabilities";
    }
    const char* mockRoot = std::getenv("UMOCKDEV_DIR");
    ASSERT_NE(mockRoot, nullptr);
    // The node is a file below umockdev's root, and its mode is changed there. The reason is still
    // expected to name the path as the opener sees it, /dev/bus/usb/001/007.
    const std::filesystem::path node = std::filesystem::path(mockRoot) / "dev/bus/usb/001/007";
    std::filesystem::permissions(node, std::filesystem::perms::none,
                                 std::filesystem::perm_options::replace);
    TestDeviceRoot scratch;
    const OtherProcess other = OpenPipeInAnotherProcess(scratch.Scratch(), true);
    EXPECT_EQ(other.status, 1) << other.said;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(other.said.rfind("2 ", 0), 0u) << other.said;
    EXPECT_NE(other.said.find("permission denied on /dev/bus/usb/001/007"), std::string::npos)
        << other.said;
    EXPECT_NE(other.said.find("usb:1-4"), std::string::npos) << other.said;
}

TEST_F(UsbBackend, PrinterClaimedByAnotherProcessIsInUse) {
    ASSERT_NE(AddAnsweringPrinter(), nullptr);
    CPrinterPort port;
    ASSERT_TRUE(port.Open());
    TestDeviceRoot scratch;
    // Capabilities can stay here: the refusal comes from the claim this process holds, not from
    // the mode of the node.
    const OtherProcess other = OpenPipeInAnotherProcess(scratch.Scratch(), false);
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.said.rfind("3 ", 0), 0u) << other.said;
    EXPECT_NE(other.said.find("usb:1-1"), std::string::npos) << other.said;
}

TEST_F(UsbBackend, KernelDriverThatStaysAndAPrinterThatIsGoneHaveTheirReasons) {
    UsbPrinterDescription held = OnBus(1, 2, 1);
    // The driver keeps the interface, so the open fails although the device is present and its
    // node can be opened.
    held.kernelDriverStays = true;
    ScriptedUsbPrinter* printer = testbed.Add(held);
    ASSERT_NE(printer, nullptr);
    CPrinterPort port;
    EXPECT_FALSE(port.Open());
    PortDiagnosis diagnosis = LastPortDiagnosis();
    EXPECT_EQ(diagnosis.reason, PortReason::KernelDriver) << diagnosis.text;
    EXPECT_NE(diagnosis.text.find("usb:1-1"), std::string::npos) << diagnosis.text;

    ScriptedUsbPrinter* gone = testbed.Add(OnBus(1, 3, 2));
    ASSERT_NE(gone, nullptr);
    // The bus goes on listing an unplugged printer, so it keeps index 1 and the open fails for
    // being unplugged, not for a missing index.
    gone->Unplug();
    SelectPrinterModel();
    // Opened by index because CPrinterPort::Open takes none and would meet the held printer at
    // index 0 again.
    EXPECT_EQ(usbLibrary.usbOpenBulk("PIPE00", 1), INVALID_HANDLE_VALUE);
    diagnosis = LastPortDiagnosis();
    EXPECT_EQ(diagnosis.reason, PortReason::Unplugged) << diagnosis.text;
}

// ---- through the tool's classes ----

TEST_F(UsbBackend, StatusPollBusyTwiceThenReady) {
    ScriptedUsbPrinter* printer = testbed.Add({});
    ASSERT_NE(printer, nullptr);
    int queries = 0;
    printer->Answer([&queries](const Bytes& frame) -> std::vector<Bytes> {
        if (frame != printer_bytes::kStatusRequest) {
            return {};
        }
        // The counter rises before the comparison: queries 1 and 2 are answered busy, query 3
        // ready.
        return {++queries <= 2 ? printer_bytes::BusyReply() : printer_bytes::ReadyReply()};
    });
    CPrinterPort port;
    ASSERT_EQ(port.CountPrinters(), 1);
    ASSERT_TRUE(port.Open());
    ManualClock clock;
    ScopedClock clockInPlace(clock);
    CStatusQuery query;
    // Filled with 9 so that the zeros checked below must have been written by the poll.
    PrinterStatus status{.error = 9, .printing = 9, .menu = 9, .busy = 9};
    EXPECT_EQ(query.PollStatus(port, status, 20000), kPollReady);
    EXPECT_EQ(query.errorCode, 0);
    EXPECT_EQ(status.busy, 0);
    EXPECT_EQ(status.error, 0);
    // Three queries account for the three sleeps of 50, and each of the two busy replies for a
    // sleep of 500. The manual clock records them, so the test can check the exact pacing.
    EXPECT_THAT(clock.sleeps, ElementsAre(50, 500, 50, 500, 50));
    // The frames a virtual printer receives for the same poll.
    EXPECT_THAT(printer->Frames(),
                ElementsAre(printer_bytes::kEwuCommand, printer_bytes::kStatusRequest,
                            printer_bytes::kStatusRequest, printer_bytes::kStatusRequest));
}

TEST_F(UsbBackend, PrinterThatAnswersIsFoundOpenedAndRead) {
    ScriptedUsbPrinter* printer = AddAnsweringPrinter();
    ASSERT_NE(printer, nullptr);
    CPrinterPort port;
    ASSERT_EQ(port.CountPrinters(), 1);
    ASSERT_TRUE(port.Open());
    const Bytes& request = printer_bytes::kVersionRequest;
    EXPECT_EQ(port.Write(request.data(), static_cast<DWORD>(request.size())), request.size());
    Bytes reply(124);
    EXPECT_EQ(port.Read(reply.data(), 124), 124u);
    EXPECT_EQ(reply, printer_bytes::VersionReply({"SLTA7170"}));
    // A single frame in the record means that counting and opening sent nothing to the printer.
    EXPECT_EQ(printer->Frames(), std::vector<Bytes>{request});
    EXPECT_TRUE(printer->Claimed());
    port.Close();
    EXPECT_FALSE(printer->Claimed()) << "the last handle released the interface";
}

TEST_F(UsbBackend, WholeUpdateSucceeds) {
    ScriptedUsbPrinter* printer = testbed.Add({});
    ASSERT_NE(printer, nullptr);
    // Ready; the older versions before the transfer, the package's after it.
    int versionRequests = 0;
    // Only the first version request gets the older names; each later one gets the package's. The
    // update can therefore see new versions only by asking again after the transfer.
    printer->Answer([&versionRequests](const Bytes& frame) -> std::vector<Bytes> {
        if (frame == printer_bytes::kStatusRequest) {
            return {printer_bytes::ReadyReply()};
        }
        if (frame == printer_bytes::kVersionRequest) {
            return {printer_bytes::VersionReply(++versionRequests == 1
                                                    ? scripted_printer::OlderNames()
                                                    : scripted_printer::PackageNames())};
        }
        return {};
    });
    ScopedCurrentDirectory currentDirectory;
    ManualClock clock{100000};
    // The manual clock is in place before the update object is made, so the whole run goes by it.
    ScopedClock clockInPlace{clock};
    RecordingHost host;
    CLutUpdate update{host};
    update.Initialise();

    EXPECT_EQ(update.Download(), 2024u);
    EXPECT_THAT(host.messages, ElementsAre(2024u));
    EXPECT_EQ(host.shownAfter, "SLTA7180");
    EXPECT_FALSE(host.pressRunning);
    // The frames a virtual printer receives for the same update.
    std::vector<std::string> kinds;
    for (const Bytes& frame : printer->Frames()) {
        // Whole-frame matches come first, and byte 5 is read only once the frame is known to be a
        // data frame. Anything unforeseen becomes "other" and breaks the expected list.
        kinds.push_back(frame == printer_bytes::kEwuCommand       ? "EWU"
                        : frame == printer_bytes::kStatusRequest  ? "status"
                        : frame == printer_bytes::kVersionRequest ? "version"
                        : scripted_printer::IsDataFrame(frame) ? "data " + std::to_string(frame[5])
                                                               : "other");
    }
    // Thirteen data frames lie between two version requests. The numbers are the segment codes
    // from byte 5 and not positions, which is why they skip 1 and jump from 7 to 18.
    EXPECT_THAT(kinds, ElementsAre("EWU", "status", "version", "data 0", "data 2", "data 3",
                                   "data 4", "data 5", "data 6", "data 7", "data 18", "data 19",
                                   "data 20", "data 21", "data 22", "data 23", "version"));
    EXPECT_FALSE(printer->Claimed()) << "the update lets go of the printer when it ends";
}

}  // namespace
