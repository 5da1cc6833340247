// The printer connection against a scripted library: counting, opening, transfers and the
// codes they leave behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "platform/system/files.h"
#include "printer_ids.h"
#include "tests/support/named_rows.h"
#include "tests/support/scripted_usb.h"
#include "usb/printer_port.h"
#include "usb/usb_library.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using named_rows::PrintTo;

class PrinterPortTest : public ::testing::Test {
  protected:
    // Declared first: the library owns the handles and must outlive the connection.
    ScriptedUsb usb;
    // Puts the scripted library in place for the length of one test; a CPrinterPort declared in
    // the test body is destroyed before it.
    ScopedUsbLibrary installed{usb};
};

// Looks at the two pipes only; the control handle is left to the tests that deal with it.
bool BothPipesInvalid(const CPrinterPort& port) {
    return port.writeHandle == INVALID_HANDLE_VALUE && port.readHandle == INVALID_HANDLE_VALUE;
}

// ---- CountPrinters ----

struct CountCase {
    const char* name;
    bool acceptVendor;
    // Per device index: control, PIPE00, PIPE01 open.
    std::vector<std::array<bool, 3>> devices;
    // Number of leading indices at which control, PIPE00 and PIPE01 all open; devices after the
    // first failing index do not count.
    std::int32_t expected;
};

class CountPrintersTest : public PrinterPortTest,
                          public ::testing::WithParamInterface<CountCase> {};

// Each row sets up its devices through Device(i), then checks three things besides the number: no
// handle is leaked, the port's own pipe handles stay invalid, and lastError is still kPortOk
// although a count normally ends on a failed open.
TEST_P(CountPrintersTest, CountsConsecutiveIndicesWhereAllThreeOpen) {
    const CountCase& row = GetParam();
    usb.acceptVendor = row.acceptVendor;
    for (std::size_t i = 0; i < row.devices.size(); ++i) {
        ScriptedDevice& device = usb.Device(i);
        device.controlOpens = row.devices[i][0];
        device.pipe00Opens = row.devices[i][1];
        device.pipe01Opens = row.devices[i][2];
    }
    CPrinterPort port;
    EXPECT_EQ(port.CountPrinters(), row.expected);
    EXPECT_EQ(usb.OpenHandles(), 0) << "every handle the count opened is closed";
    EXPECT_TRUE(BothPipesInvalid(port));
    EXPECT_EQ(port.lastError, kPortOk);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CountPrintersTest,
    ::testing::Values(
        CountCase{"NoPrinter", true, {}, 0}, CountCase{"OnePrinter", true, {{true, true, true}}, 1},
        CountCase{"TwoPrinters", true, {{true, true, true}, {true, true, true}}, 2},
        CountCase{"VendorRefused", false, {{true, true, true}}, 0},
        CountCase{"ControlFailsAtSecondIndex", true, {{true, true, true}, {false, true, true}}, 1},
        CountCase{"Pipe00FailsAtFirstIndex", true, {{true, false, true}}, 0},
        CountCase{"Pipe01FailsAtFirstIndex", true, {{true, true, false}}, 0},
        // A gap ends the count even with a full device beyond it.
        CountCase{"GapStopsTheCount",
                  true,
                  {{true, true, true}, {true, false, false}, {true, true, true}},
                  1}),
    named_rows::RowName{});

// Traces a count with one printer attached. Index 0 opens all three channels and closes them
// again, pipes before control, which makes the count 1. Index 1 fails, which ends the loop. The
// other two opens are still tried there after control has failed.
TEST_F(PrinterPortTest, CountSelectsTheModelThenOpensAndClosesInOrder) {
    usb.Attach(1);
    CPrinterPort port;
    ASSERT_EQ(port.CountPrinters(), 1);
    char vendor[32];
    char product[32];
    // The expected lines are built from the constants in printer_ids.h, as four lower-case hex
    // digits padded with zeros, so the test follows a change of the ids.
    std::snprintf(vendor, sizeof vendor, "SetVenderID %04x", LUT_PRINTER_VENDOR_ID);
    std::snprintf(product, sizeof product, "SetProductID %04x 1", LUT_PRINTER_PRODUCT_ID);
    EXPECT_THAT(usb.log, ElementsAre(vendor, product,                                     //
                                     "open control 0", "open PIPE00 0", "open PIPE01 0",  //
                                     "close PIPE00 0", "close PIPE01 0", "close control 0",
                                     "open control 1 failed", "open PIPE00 1 failed",
                                     "open PIPE01 1 failed"));
}

// The vendor is selected first, and a refusal ends the count at once: the product is not selected
// and no channel is tried.
TEST_F(PrinterPortTest, CountWithRefusedVendorOpensNothing) {
    usb.Attach(1);
    usb.acceptVendor = false;
    CPrinterPort port;
    EXPECT_EQ(port.CountPrinters(), 0);
    EXPECT_THAT(usb.LogLines("open"), IsEmpty());
    EXPECT_THAT(usb.LogLines("SetProductID"), IsEmpty());
}

// A failed control channel does not skip the pipes at that index, so both open and must be closed
// again although the index is not counted.
TEST_F(PrinterPortTest, CountStopsWhereControlFailsAndClosesThePipesOpenedThere) {
    usb.Attach(2);
    usb.Device(1).controlOpens = false;
    CPrinterPort port;
    EXPECT_EQ(port.CountPrinters(), 1);
    // All three opens are attempted at the failing index, the two pipes closed again.
    EXPECT_THAT(usb.LogLines("open control 1"), ElementsAre("open control 1 failed"));
    EXPECT_EQ(usb.Device(1).Opens(Channel::Pipe00), 1);
    EXPECT_EQ(usb.Device(1).Opens(Channel::Pipe01), 1);
    EXPECT_EQ(usb.Device(1).Closes(Channel::Pipe00), 1);
    EXPECT_EQ(usb.Device(1).Closes(Channel::Pipe01), 1);
    EXPECT_THAT(usb.LogLines("open control 2"), IsEmpty()) << "nothing tried beyond the stop";
}

// A count may run while a connection is open. It works on handles of its own and must not write to
// the port's fields.
TEST_F(PrinterPortTest, CountLeavesAnOpenConnectionAndItsCodeAsTheyWere) {
    usb.Attach(1);
    usb.Device(0).FailNextWrite();
    CPrinterPort port;
    ASSERT_TRUE(port.Open());
    const BYTE byte = 0;
    // The failed write leaves a code other than kPortOk, so a count that reset or replaced
    // lastError would be noticed.
    ASSERT_EQ(port.Write(&byte, 1), 0u);
    ASSERT_EQ(port.lastError, kPortTransferFailed);
    HANDLE write = port.writeHandle;
    HANDLE read = port.readHandle;

    EXPECT_EQ(port.CountPrinters(), 1);
    EXPECT_EQ(port.lastError, kPortTransferFailed);
    EXPECT_EQ(port.writeHandle, write);
    EXPECT_EQ(port.readHandle, read);
    // These two are the connection's own pipes; whatever the count opened is closed by now.
    EXPECT_EQ(usb.OpenHandles(), 2);
    EXPECT_EQ(port.Write(&byte, 1), 1u) << "the connection's pipes still work";
}

// ---- Open ----

struct OpenCase {
    const char* name;
    bool pipe00Opens;
    bool pipe01Opens;
};

class OpenOnePipeFailsTest : public PrinterPortTest,
                             public ::testing::WithParamInterface<OpenCase> {};

// Open succeeds only with both pipes. When one fails, the other is closed and both handles end up
// invalid, so the caller has nothing to clean up.
TEST_P(OpenOnePipeFailsTest, GivesCode100AndLeavesBothInvalid) {
    const OpenCase& row = GetParam();
    ScriptedDevice& device = usb.Device(0);
    device.pipe00Opens = row.pipe00Opens;
    device.pipe01Opens = row.pipe01Opens;
    CPrinterPort port;
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(port.lastError, kPortOpenFailed);
    EXPECT_TRUE(BothPipesInvalid(port));
    EXPECT_FALSE(port.IsPipeOpen(kWritePipe));
    EXPECT_FALSE(port.IsPipeOpen(kReadPipe));
    // Both opens are attempted whatever the first gave; whichever opened is closed again.
    EXPECT_THAT(usb.LogLines("open"),
                ElementsAre(row.pipe00Opens ? "open PIPE00 0" : "open PIPE00 0 failed",
                            row.pipe01Opens ? "open PIPE01 0" : "open PIPE01 0 failed"));
    EXPECT_EQ(usb.OpenHandles(), 0);
    EXPECT_EQ(device.Closes(Channel::Pipe00), device.Opens(Channel::Pipe00));
    EXPECT_EQ(device.Closes(Channel::Pipe01), device.Opens(Channel::Pipe01));
}

INSTANTIATE_TEST_SUITE_P(Rows, OpenOnePipeFailsTest,
                         ::testing::Values(OpenCase{"Pipe01Fails", true, false},
                                           OpenCase{"Pipe00Fails", false, true},
                                           OpenCase{"BothFail", false, false}),
                         named_rows::RowName{});

TEST_F(PrinterPortTest, OpenOpensBothPipesOfIndexZeroAndNoControlChannel) {
    // Two printers are attached to show that Open takes index 0 and leaves the second alone.
    usb.Attach(2);
    CPrinterPort port;
    // Stale values are put in first, so the checks below prove that Open resets both fields and
    // does not merely leave them at their initial state.
    port.lastError = kPortTransferFailed;
    port.spareWord = 7;
    EXPECT_TRUE(port.Open());
    EXPECT_EQ(port.lastError, kPortOk);
    EXPECT_EQ(port.spareWord, 0);
    EXPECT_TRUE(port.IsPipeOpen(kWritePipe));
    EXPECT_TRUE(port.IsPipeOpen(kReadPipe));
    EXPECT_EQ(port.controlHandle, INVALID_HANDLE_VALUE);
    EXPECT_THAT(usb.LogLines("open"), ElementsAre("open PIPE00 0", "open PIPE01 0"));
}

TEST_F(PrinterPortTest, OpenWithRefusedVendorGivesCode1AndOpensNothing) {
    usb.Attach(1);
    usb.acceptVendor = false;
    CPrinterPort port;
    EXPECT_FALSE(port.Open());
    // The same code stands for a refused vendor, a second Open and a transfer before Open, so the
    // code alone does not tell these apart.
    EXPECT_EQ(port.lastError, kPortNotOpen);
    EXPECT_THAT(usb.LogLines("open"), IsEmpty());
}

// The refusal changes lastError but neither handle, so a caller that gets false here still holds a
// working connection.
TEST_F(PrinterPortTest, OpenTwiceIsRefusedAndTheOpenPipesStayUsable) {
    usb.Attach(1);
    CPrinterPort port;
    ASSERT_TRUE(port.Open());
    HANDLE write = port.writeHandle;
    HANDLE read = port.readHandle;
    usb.log.clear();

    EXPECT_FALSE(port.Open());
    EXPECT_EQ(port.lastError, kPortNotOpen);
    EXPECT_THAT(usb.log, IsEmpty()) << "refused before the library is asked anything";
    EXPECT_EQ(port.writeHandle, write);
    EXPECT_EQ(port.readHandle, read);
    const BYTE byte = 0x42;
    EXPECT_EQ(port.Write(&byte, 1), 1u);
}

TEST_F(PrinterPortTest, OpenWithOnlyOnePipeStillOpenIsRefused) {
    // A state Open itself never leaves behind, but its test looks at each pipe alone.
    usb.Attach(1);
    CPrinterPort port;
    ASSERT_TRUE(port.Open());
    // The handle is closed and then marked invalid by hand, so the port's destructor does not
    // close it a second time.
    CloseHandle(port.readHandle);
    port.readHandle = INVALID_HANDLE_VALUE;
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(port.lastError, kPortNotOpen);
}

// Close sets both handles to invalid, and that is what lets the next Open through its check for a
// pipe already open.
TEST_F(PrinterPortTest, OpenAfterCloseOpensAgain) {
    usb.Attach(1);
    CPrinterPort port;
    ASSERT_TRUE(port.Open());
    EXPECT_TRUE(port.Close());
    EXPECT_TRUE(BothPipesInvalid(port));
    EXPECT_EQ(usb.OpenHandles(), 0);
    EXPECT_TRUE(port.Open());
    EXPECT_EQ(usb.OpenHandles(), 2);
}

// ---- Write and Read ----

enum class Fault { None, Fail, Shorten };

// One transfer of six bytes in either direction. The field write picks the direction, and open
// says whether Open is called before it.
struct TransferCase {
    const char* name;
    bool write;
    bool open;
    Fault fault;
    DWORD moved;  // of a shortened transfer
    DWORD expectedResult;
    std::int32_t expectedError;
};

class TransferTest : public PrinterPortTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(TransferTest, ResultAndCode) {
    const TransferCase& row = GetParam();
    ScriptedDevice& device = usb.Device(0);
    // Six bytes are queued, exactly what the read asks for, so a read comes up short only where
    // the row's fault makes it. The write rows leave them unread.
    device.replies.push_back(Bytes(6, 0xAB));
    if (row.fault == Fault::Fail) {
        row.write ? device.FailNextWrite() : device.FailNextRead();
    } else if (row.fault == Fault::Shorten) {
        row.write ? device.ShortenNextWrite(row.moved) : device.ShortenNextRead(row.moved);
    }
    CPrinterPort port;
    if (row.open) {
        ASSERT_TRUE(port.Open());
    }
    // A code from before, which only a failure may replace.
    port.lastError = 55;
    BYTE buffer[6] = {1, 2, 3, 4, 5, 6};
    const DWORD result = row.write ? port.Write(buffer, 6) : port.Read(buffer, 6);
    EXPECT_EQ(result, row.expectedResult);
    // A complete transfer leaves the 55 in place, since success does not clear the code. Callers
    // have to judge a transfer by its byte count and look at lastError only after a short one.
    EXPECT_EQ(port.lastError, row.expectedError);
}

// A shortened transfer returns what did move, 4 of 6, and counts as a failure all the same. Moving
// 0 bytes gives the same result and code as an outright failure.
INSTANTIATE_TEST_SUITE_P(
    Rows, TransferTest,
    ::testing::Values(
        TransferCase{"WriteBeforeOpen", true, false, Fault::None, 0, 0, kPortNotOpen},
        TransferCase{"ReadBeforeOpen", false, false, Fault::None, 0, 0, kPortNotOpen},
        TransferCase{"WriteComplete", true, true, Fault::None, 0, 6, 55},
        TransferCase{"ReadComplete", false, true, Fault::None, 0, 6, 55},
        TransferCase{"WriteFails", true, true, Fault::Fail, 0, 0, kPortTransferFailed},
        TransferCase{"ReadFails", false, true, Fault::Fail, 0, 0, kPortTransferFailed},
        TransferCase{"WriteShort", true, true, Fault::Shorten, 4, 4, kPortTransferFailed},
        TransferCase{"ReadShort", false, true, Fault::Shorten, 4, 4, kPortTransferFailed},
        TransferCase{"WriteMovesNothing", true, true, Fault::Shorten, 0, 0, kPortTransferFailed}),
    named_rows::RowName{});

TEST_F(PrinterPortTest, TransferBeforeOpenReachesNoPipe) {
    usb.Attach(1);
    CPrinterPort port;
    BYTE buffer[4] = {};
    port.Write(buffer, 4);
    port.Read(buffer, 4);
    EXPECT_THAT(usb.LogLines("write"), IsEmpty());
    EXPECT_THAT(usb.LogLines("read"), IsEmpty());
}

// The first write moves 2 of 5 bytes and sets the code; the second moves all 5, yet the code
// stays. The recorded frames show that the port does not resend the missing 3 bytes itself: the
// second frame is simply the caller's whole buffer again.
TEST_F(PrinterPortTest, ACompleteTransferAfterAShortOneLeaves101) {
    ScriptedDevice& device = usb.Device(0);
    device.ShortenNextWrite(2);
    CPrinterPort port;
    ASSERT_TRUE(port.Open());
    const BYTE frame[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(port.Write(frame, 5), 2u);
    EXPECT_EQ(port.lastError, kPortTransferFailed);
    EXPECT_EQ(port.Write(frame, 5), 5u);
    EXPECT_EQ(port.lastError, kPortTransferFailed);
    EXPECT_THAT(device.frames, ElementsAre(Bytes{1, 2}, Bytes{1, 2, 3, 4, 5}));
}

// The device must see a single frame of 2064 bytes; a port that split the buffer would leave
// several entries in frames.
TEST_F(PrinterPortTest, WriteGoesOutInOneTransferOfTheWholeBuffer) {
    ScriptedDevice& device = usb.Device(0);
    device.replies.push_back({9, 8, 7});
    CPrinterPort port;
    ASSERT_TRUE(port.Open());
    const Bytes frame(2064, 0x5A);
    EXPECT_EQ(port.Write(frame.data(), static_cast<DWORD>(frame.size())), 2064u);
    EXPECT_THAT(device.frames, ElementsAre(frame));
    BYTE reply[3] = {};
    EXPECT_EQ(port.Read(reply, 3), 3u);
    EXPECT_THAT(reply, ElementsAre(9, 8, 7));
}

// ---- IsPipeOpen and the destructor ----

TEST_F(PrinterPortTest, SelectorTwoIsFalseInEveryState) {
    usb.Attach(1);
    CPrinterPort port;
    EXPECT_FALSE(port.IsPipeOpen(2));
    ASSERT_TRUE(port.Open());
    EXPECT_FALSE(port.IsPipeOpen(2));
    EXPECT_FALSE(port.IsPipeOpen(-1));
    port.controlHandle = port.writeHandle;  // not a pipe selector even when something is open
    EXPECT_FALSE(port.IsPipeOpen(2));
    // Put back before the port is destroyed: the destructor closes a control handle that is still
    // set, and this one is only a copy of the write pipe's handle.
    port.controlHandle = INVALID_HANDLE_VALUE;
    port.Close();
    EXPECT_FALSE(port.IsPipeOpen(2));
}

TEST_F(PrinterPortTest, DestructionClosesTheOpenPipesInOrder) {
    usb.Attach(1);
    {
        CPrinterPort port;
        ASSERT_TRUE(port.Open());
        // Drops the lines of Open, so that the log holds only what the destructor does.
        usb.log.clear();
    }
    EXPECT_THAT(usb.log, ElementsAre("close PIPE00 0", "close PIPE01 0"));
    EXPECT_EQ(usb.OpenHandles(), 0);
}

// Close has already marked the handles invalid, and the destructor skips those, so no handle is
// closed twice.
TEST_F(PrinterPortTest, DestructionOfAClosedConnectionClosesNothing) {
    usb.Attach(1);
    {
        CPrinterPort port;
        ASSERT_TRUE(port.Open());
        port.Close();
        usb.log.clear();
    }
    EXPECT_THAT(usb.log, IsEmpty());
}

TEST_F(PrinterPortTest, DestructionClosesAControlChannelLeftOpen) {
    usb.Attach(1);
    {
        CPrinterPort port;
        // Opened through the library directly, because Open deals with the two pipes only and
        // would leave this handle invalid.
        port.controlHandle = usbLibrary.usbOpenCont(0, 0);
        ASSERT_NE(port.controlHandle, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(port.Open());
        port.Close();
        EXPECT_EQ(usb.Device(0).Closes(Channel::Control), 0) << "Close leaves the control alone";
        usb.log.clear();
    }
    // The pipes were closed by Close before the log was cleared, so the control channel is all
    // that is left for the destructor.
    EXPECT_THAT(usb.log, ElementsAre("close control 0"));
}

}  // namespace
