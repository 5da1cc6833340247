// The device library's USB backend through real libusb, against printers that umockdev
// emulates at the kernel's interface: counting, the pipes found from the descriptors, the
// transfers and their failures, the claim of the interface.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "printer_ids.h"
#include "tests/protocol/printer_bytes.h"
#include "tests/support/scoped_environment.h"
#include "tests/usb_backend/scripted_usb_printer.h"
#include "usb/printer_port.h"
#include "usb/usb_library.h"

namespace {

using Clock = std::chrono::steady_clock;

class UsbBackend : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(testbed.Ready()) << "run under umockdev-wrapper";
        environment.Set("VELQPORT_BACKEND", "usb");
        if (usbLibrary.module == nullptr) {
            ASSERT_TRUE(usbLibrary.Bind("Velqport.dll"));
        }
    }

    static void SelectPrinterModel() {
        ASSERT_NE(usbLibrary.setVenderID(LUT_PRINTER_VENDOR_ID), 0u);
        const std::uint16_t product = LUT_PRINTER_PRODUCT_ID;
        usbLibrary.setProductID(&product, 1);
    }

    // A printer that answers a version request with its versions and a status request with
    // ready.
    ScriptedUsbPrinter* AddAnsweringPrinter(UsbPrinterDescription description = {}) {
        ScriptedUsbPrinter* printer = testbed.Add(description);
        if (printer != nullptr) {
            printer->Answer([](const Bytes& frame) -> std::vector<Bytes> {
                if (frame == printer_bytes::kVersionRequest) {
                    return {printer_bytes::VersionReply({"SLTA7170"})};
                }
                if (frame == printer_bytes::kStatusRequest) {
                    return {printer_bytes::ReadyReply()};
                }
                return {};
            });
        }
        return printer;
    }

    ScopedEnvironment environment;
    UsbTestbed testbed;
};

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
    EXPECT_EQ(printer->Frames(), std::vector<Bytes>{request});
    EXPECT_TRUE(printer->Claimed());
    port.Close();
    EXPECT_FALSE(printer->Claimed()) << "the last handle released the interface";
}

}  // namespace
