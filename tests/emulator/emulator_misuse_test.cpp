// The emulator against hosts and surroundings that misbehave: a host that never collects its
// replies, a reader of the log that stops reading, a host that sends an empty frame and
// hangs up, and device directories left behind by an emulator that was killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "emulator/stale_devices.h"
#include "tests/support/emulated_printer.h"

using namespace std::chrono_literals;

namespace {

TEST(EmulatorHost, KeepsOnlyAFewRepliesAndTakesNoFramesUntilTheyAreCollected) {
    TestDeviceRoot root;
    EmulatorProcess emulator(root, "printer");
    ASSERT_TRUE(emulator.WaitAttached()) << emulator.Output();
    RawConnection toPrinter(emulator.DevicePath() / "PIPE00");
    constexpr int kRequests = 40;
    for (int i = 0; i < kRequests; ++i) {
        ASSERT_TRUE(toPrinter.Send(printer_bytes::kStatusRequest)) << i;
    }
    ASSERT_TRUE(emulator.WaitForOutput("status request"));
    // Give it every chance to take more than it should.
    RawConnection idle(emulator.DevicePath() / "control");
    EXPECT_FALSE(idle.Receive(300ms).has_value());
    const std::size_t taken = Occurrences(emulator.Output(), "status request (");
    EXPECT_GE(taken, 1u);
    EXPECT_LE(taken, 16u) << "it kept taking frames with nobody collecting the replies";

    // Once the host reads, it goes on, and every request is answered in turn.
    RawConnection fromPrinter(emulator.DevicePath() / "PIPE01");
    for (int i = 0; i < kRequests; ++i) {
        const auto reply = fromPrinter.Receive();
        ASSERT_TRUE(reply.has_value()) << "reply " << i;
        EXPECT_EQ(reply->size(), 19u);
    }
}

TEST(EmulatorHost, FramesAfterAnEmptyOneCountThoughTheHostHasClosed) {
    TestDeviceRoot root;
    // While the first frame is held the printer reads nothing, so the host has closed by the
    // time it meets the empty frame.
    EmulatorProcess emulator(root, "printer", {"--slow-frame", "version", "--delay", "300"});
    ASSERT_TRUE(emulator.WaitAttached()) << emulator.Output();
    RawConnection fromPrinter(emulator.DevicePath() / "PIPE01");
    {
        RawConnection toPrinter(emulator.DevicePath() / "PIPE00");
        ASSERT_TRUE(toPrinter.Send(printer_bytes::kVersionRequest));
        ASSERT_TRUE(emulator.WaitForOutput("version request"));
        ASSERT_TRUE(toPrinter.Send(Bytes{}));
        ASSERT_TRUE(toPrinter.Send(printer_bytes::kStatusRequest));
    }
    const auto first = fromPrinter.Receive();
    const auto second = fromPrinter.Receive();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->size(), 124u);
    ASSERT_TRUE(second.has_value()) << "the frame after the empty one was lost\n"
                                    << emulator.Output();
    EXPECT_EQ(second->size(), 19u);
    EXPECT_NE(emulator.Output().find("an empty frame"), std::string::npos);
}

// The emulator's output goes into a pipe that the test reads only when it says so.
class UnreadOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        fifo = root.Scratch() / "output";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        ChildOptions child;
        child.arguments = {EmulatorPath(), "--name", "printer"};
        child.environment["VELQPORT_DEVICE_DIR"] = root.Root().string();
        child.outputFile = fifo.string();
        process = std::make_unique<ChildProcess>(child);
        ASSERT_TRUE(WaitUntil(kProcessPatience, [&] { return Drain().find("attached") != std::string::npos; }))
            << seen;
    }
    void TearDown() override {
        process.reset();
        if (reader >= 0) {
            close(reader);
        }
    }
    // Everything waiting in the pipe, added to what was seen before; all of it so far.
    const std::string& Drain() {
        char chunk[4096];
        ssize_t count;
        while ((count = read(reader, chunk, sizeof(chunk))) > 0) {
            seen.append(chunk, static_cast<std::size_t>(count));
        }
        return seen;
    }

    TestDeviceRoot root;
    fs::path fifo;
    int reader = -1;
    std::string seen;
    std::unique_ptr<ChildProcess> process;
};

TEST_F(UnreadOutput, NeverHoldsThePrinterUpAndStillEndsOnASignal) {
    const fs::path device = root.Root() / "printer";
    RawConnection toPrinter(device / "PIPE00");
    RawConnection fromPrinter(device / "PIPE01");
    // Far more log than the pipe holds.
    for (int i = 0; i < 3000; ++i) {
        ASSERT_TRUE(toPrinter.Send(printer_bytes::kStatusRequest)) << i;
        ASSERT_TRUE(fromPrinter.Receive().has_value()) << "no reply to request " << i;
    }
    // Once the output is read again it says how much it left out.
    Drain();
    ASSERT_TRUE(toPrinter.Send(printer_bytes::kVersionRequest));
    ASSERT_TRUE(fromPrinter.Receive().has_value());
    ASSERT_TRUE(WaitUntil(kProcessPatience, [&] { return Drain().find("lines left out") != std::string::npos; }))
        << seen.substr(seen.size() > 500 ? seen.size() - 500 : 0);
    EXPECT_NE(seen.find("version request"), std::string::npos);

    // With the pipe full again, a stop signal still ends it and detaches the printer.
    for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(toPrinter.Send(printer_bytes::kStatusRequest));
        ASSERT_TRUE(fromPrinter.Receive().has_value());
    }
    process->Signal(SIGTERM);
    ASSERT_TRUE(process->WaitForExit(kProcessPatience)) << "a full output kept it from stopping";
    EXPECT_TRUE(WIFEXITED(process->Status()) && WEXITSTATUS(process->Status()) == 0);
    EXPECT_FALSE(fs::exists(device));
}

// ---- device directories left behind ----

// A device directory as a killed emulator leaves it: the id file and three sockets that
// nobody listens on any more.
void MakeStaleDevice(const fs::path& directory) {
    fs::create_directory(directory);
    fs::permissions(directory, fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(directory / "id") << "3a7c:7300\n";
    for (const char* name : {"control", "PIPE00", "PIPE01"}) {
        const int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        ASSERT_GE(listener, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (directory / name).string();
        ASSERT_LT(path.size(), sizeof(address.sun_path));
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(listen(listener, 1), 0);
        close(listener);
    }
}

TEST(StaleDevices, EmulatorClearsAwayOnlyDeadDevicesOfItsOwnNaming) {
    TestDeviceRoot root;
    const fs::path& devices = root.Root();
    EmulatorProcess live(root, "hlr7300-123456");
    ASSERT_TRUE(live.WaitAttached()) << live.Output();
    for (const char* name :
         {"hlr7300-4000000", "hlr7300-4000001-00", "other", "printer", "hlr7300-4000002"}) {
        MakeStaleDevice(devices / name);
    }
    // Something of somebody's own that merely sits there.
    std::ofstream(devices / "hlr7300-4000002" / "notes") << "kept\n";
    MakeStaleDevice(root.Scratch() / "elsewhere");
    fs::create_directory_symlink(root.Scratch() / "elsewhere", devices / "hlr7300-4000003");
    // Another user's.
    MakeStaleDevice(devices / "hlr7300-4000004");
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        fs::path foreign = devices / "hlr7300-4000004";
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    }

    EmulatorProcess second(root, "printer");
    ASSERT_TRUE(second.WaitAttached()) << second.Output();
    std::vector<std::string> expected = {"hlr7300-123456", "hlr7300-4000002", "hlr7300-4000003",
                                         "other", "printer"};
    if (asRoot) {
        expected.insert(expected.begin() + 3, "hlr7300-4000004");
    }
    EXPECT_EQ(Entries(devices), expected) << second.Output();
    EXPECT_NE(second.Output().find("hlr7300-4000001-00, left behind"), std::string::npos);
    EXPECT_EQ(Entries(root.Scratch() / "elsewhere"),
              (std::vector<std::string>{"PIPE00", "PIPE01", "control", "id"}));

    // The live printer was not disturbed, and the new one answers under the reclaimed name.
    for (const fs::path& device : {live.DevicePath(), second.DevicePath()}) {
        RawConnection toPrinter(device / "PIPE00");
        RawConnection fromPrinter(device / "PIPE01");
        ASSERT_TRUE(toPrinter.Send(printer_bytes::kStatusRequest));
        EXPECT_TRUE(fromPrinter.Receive().has_value()) << device;
    }
}

struct NameRow {
    const char* name;
    bool emulators;
};

class EmulatorDeviceName : public ::testing::TestWithParam<NameRow> {};

TEST_P(EmulatorDeviceName, IsOneAnEmulatorGives) {
    EXPECT_EQ(emulator::IsEmulatorDeviceName(GetParam().name, {"bench-00", "bench-01"}),
              GetParam().emulators);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EmulatorDeviceName,
    ::testing::Values(NameRow{"hlr7300-1234", true}, NameRow{"hlr7300-1234-00", true},
                      NameRow{"hlr7300-1234-117", true}, NameRow{"bench-01", true},
                      NameRow{"bench", false}, NameRow{"hlr7300-", false},
                      NameRow{"hlr7300-12a4", false}, NameRow{"hlr7300-1234-0", false},
                      NameRow{"hlr7300-1234-", false}, NameRow{"hlr7300--00", false},
                      NameRow{"xhlr7300-1234", false}, NameRow{"hlr7300-1-2-33", false}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

}  // namespace
