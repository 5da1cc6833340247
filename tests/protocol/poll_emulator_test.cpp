// The status poll against the real device library and the printer emulator, over real
// sockets: a printer that is busy for two queries and then ready.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "protocol/status_query.h"
#include "tests/support/emulated_printer.h"
#include "tests/support/manual_clock.h"
#include "usb/printer_port.h"
#include "usb/usb_library.h"

using ::testing::ElementsAre;
using namespace std::chrono_literals;

namespace {

// The entry points as they were, put back when the test ends.
class SavedUsbLibrary {
  public:
    SavedUsbLibrary()
        : setVenderID(usbLibrary.setVenderID),
          setProductID(usbLibrary.setProductID),
          usbOpenCont(usbLibrary.usbOpenCont),
          usbOpenBulk(usbLibrary.usbOpenBulk),
          usbDeviceIoControl(usbLibrary.usbDeviceIoControl) {}
    ~SavedUsbLibrary() {
        usbLibrary.setVenderID = setVenderID;
        usbLibrary.setProductID = setProductID;
        usbLibrary.usbOpenCont = usbOpenCont;
        usbLibrary.usbOpenBulk = usbOpenBulk;
        usbLibrary.usbDeviceIoControl = usbDeviceIoControl;
    }
    SavedUsbLibrary(const SavedUsbLibrary&) = delete;
    SavedUsbLibrary& operator=(const SavedUsbLibrary&) = delete;

  private:
    SetVenderIDFunction setVenderID;
    SetProductIDFunction setProductID;
    UsbOpenContFunction usbOpenCont;
    UsbOpenBulkFunction usbOpenBulk;
    UsbDeviceIoControlFunction usbDeviceIoControl;
};

TEST(PollStatusWithEmulator, BusyForTwoQueriesThenReady) {
    TestDeviceRoot devices;
    ASSERT_FALSE(devices.Root().empty());
    EmulatorProcess emulator(devices, "printer", {"--busy", "2"});
    ASSERT_TRUE(emulator.WaitAttached()) << emulator.Output();

    SavedUsbLibrary saved;
    ASSERT_TRUE(usbLibrary.Bind("Velqport.dll"));
    {
        CPrinterPort port;
        ASSERT_EQ(port.CountPrinters(), 1);
        ASSERT_TRUE(port.Open()) << port.lastError;

        ManualClock clock;
        ScopedClock clockInPlace(clock);
        CStatusQuery query;
        PrinterStatus status{.error = 9, .printing = 9, .menu = 9, .busy = 9};
        EXPECT_EQ(query.PollStatus(port, status, 20000), kPollReady) << emulator.Output();
        EXPECT_EQ(query.errorCode, 0);
        EXPECT_EQ(status.busy, 0);
        EXPECT_EQ(status.printing, 0);
        EXPECT_EQ(status.error, 0);
        EXPECT_EQ(status.menu, 0);
        // Three queries, with a pause after each of the two busy replies.
        EXPECT_THAT(clock.sleeps, ElementsAre(50, 500, 50, 500, 50));
    }
    emulator.Process().Signal(SIGTERM);
    ASSERT_TRUE(emulator.Process().WaitForExit(kProcessPatience)) << "the emulator ends when asked";
    // The printer's own account: one line per frame it received.
    const std::string seen = emulator.Output();
    EXPECT_EQ(Occurrences(seen, ": EWU command"), 1u) << seen;
    EXPECT_EQ(Occurrences(seen, ": status request"), 3u) << seen;
}

}  // namespace
