// The status poll against the real device library and the printer emulator, over real
// sockets: a printer that is busy for two queries and then ready.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "protocol/status_query.h"
#include "tests/support/child_process.h"
#include "tests/support/manual_clock.h"
#include "usb/printer_port.h"
#include "usb/usb_library.h"

using ::testing::ElementsAre;
using namespace std::chrono_literals;

namespace {

// Sets an environment variable for the lifetime of this object.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const std::string& value) : name(name) {
        if (const char* old = std::getenv(name)) {
            previous = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (previous) {
            setenv(name, previous->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    const char* name;
    std::optional<std::string> previous;
};

// A private directory of the test's own, removed with everything in it.
class TemporaryDirectory {
  public:
    TemporaryDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lut-poll-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path = pattern;
        }
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        if (!path.empty()) {
            std::filesystem::remove_all(path, ignored);
        }
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    std::filesystem::path path;
};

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

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(PollStatusWithEmulator, BusyForTwoQueriesThenReady) {
    const char* binDir = std::getenv("LUT_TEST_BIN_DIR");
    ASSERT_NE(binDir, nullptr) << "LUT_TEST_BIN_DIR names the build's bin directory";
    TemporaryDirectory scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::filesystem::path root = scratch.path / "devices";
    ASSERT_TRUE(std::filesystem::create_directory(root));
    std::filesystem::permissions(root, std::filesystem::perms::owner_all);
    const std::string log = (scratch.path / "emulator.log").string();
    ScopedEnvironment deviceDir("VELQPORT_DEVICE_DIR", root.string());

    ChildProcess emulator({{std::string(binDir) + "/hlr7300-emulator", "--busy", "2"},
                           {{"VELQPORT_DEVICE_DIR", root.string()}},
                           "",
                           log});
    ASSERT_TRUE(emulator.Started());

    SavedUsbLibrary saved;
    ASSERT_TRUE(usbLibrary.Bind("Velqport.dll"));
    {
        CPrinterPort port;
        ASSERT_TRUE(
            WaitUntil(10s, [&] { return port.CountPrinters() == 1 || emulator.HasExited(); }));
        ASSERT_FALSE(emulator.HasExited()) << ReadWholeFile(log);
        ASSERT_TRUE(port.Open()) << port.lastError;

        ManualClock clock;
        ScopedClock clockInPlace(clock);
        CStatusQuery query;
        PrinterStatus status{.error = 9, .printing = 9, .menu = 9, .busy = 9};
        EXPECT_EQ(query.PollStatus(port, status, 20000), kPollReady) << ReadWholeFile(log);
        EXPECT_EQ(query.errorCode, 0);
        EXPECT_EQ(status.busy, 0);
        EXPECT_EQ(status.printing, 0);
        EXPECT_EQ(status.error, 0);
        EXPECT_EQ(status.menu, 0);
        // Three queries, with a pause after each of the two busy replies.
        EXPECT_THAT(clock.sleeps, ElementsAre(50, 500, 50, 500, 50));
    }
    emulator.Signal(SIGTERM);
    ASSERT_TRUE(emulator.WaitForExit(5s)) << "the emulator ends when asked";
    // The printer's own account: one line per frame it received.
    const std::string seen = ReadWholeFile(log);
    EXPECT_EQ(Occurrences(seen, ": EWU command"), 1u) << seen;
    EXPECT_EQ(Occurrences(seen, ": status request"), 3u) << seen;
}

}  // namespace
