// The device library against printer emulators over real sockets: counting, opening,
// transfers, the limits of a transfer, and the devices that it must not trust.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/system/files.h"
#include "printer_ids.h"
#include "tests/support/channels_opened.h"
#include "tests/support/emulated_printer.h"
#include "tests/support/fake_virtual_printers.h"
#include "tests/support/named_rows.h"
#include "tests/support/transfer_limits.h"
#include "usb/printer_port.h"
#include "usb/usb_library.h"

using namespace printer_bytes;

namespace {

using named_rows::PrintTo;

// The four bytes with which a version reply must begin. Checking them shows that the answer is one
// of that kind and not merely of the right length.
constexpr std::uint8_t kReplyMagic[] = {0xE4, 0x47, 0x44, 0x30};
// A user id that owns nothing here.
constexpr uid_t kStranger = 4242;

// Fixture for tests that drive the library through the port class or directly through its entry
// points. The bound library is shared by the process, while each test has its own root and
// emulators.
class VelqportLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        // Binds on first use only, as the library stays loaded between tests.
        if (usbLibrary.module == nullptr) {
            ASSERT_TRUE(usbLibrary.Bind("Velqport.dll"));
        }
    }

    EmulatorProcess& Start(const std::string& name, std::vector<std::string> options = {},
                           int devices = 1) {
        emulators.push_back(std::make_unique<EmulatorProcess>(root, name, std::move(options)));
        EmulatorProcess& emulator = *emulators.back();
        // An emulator can attach several devices, and the wait covers all of them. A count made
        // too early would find fewer printers than the test expects.
        EXPECT_TRUE(emulator.WaitAttached(devices)) << emulator.Output();
        return emulator;
    }

    // What CountPrinters and Open do first.
    static void SelectPrinterModel() {
        // The vendor call starts a new series and comes before the product. A failed ASSERT leaves
        // only this helper, so the opens that follow in the test would still run and fail on their
        // own.
        ASSERT_NE(usbLibrary.setVenderID(LUT_PRINTER_VENDOR_ID), 0u);
        const std::uint16_t product = LUT_PRINTER_PRODUCT_ID;
        usbLibrary.setProductID(&product, 1);
    }

    // Sends a version request and returns what came back, cut to the number of bytes read. Callers
    // check for 124 bytes before they take names from the reply, because a failed read leaves it
    // empty.
    static Bytes AskVersions(CPrinterPort& port) {
        const Bytes request = kVersionRequest;
        EXPECT_EQ(port.Write(request.data(), static_cast<DWORD>(request.size())), request.size());
        Bytes reply(124);
        reply.resize(port.Read(reply.data(), static_cast<DWORD>(reply.size())));
        return reply;
    }

    // Declared first, so the emulators are gone before their root is removed.
    TestDeviceRoot root;
    std::vector<std::unique_ptr<EmulatorProcess>> emulators;
};

// ---- counting ----

struct CountCase {
    // A row lists the emulators to start and the number of devices the library should then find.
    const char* name;
    // One emulator per entry, with these options, and how many devices it attaches.
    std::vector<std::pair<std::vector<std::string>, int>> emulators;
    std::int32_t expected;
};

class CountPrinters : public VelqportLibrary, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountPrinters, CountsTheEmulatedPrinters) {
    const CountCase& row = GetParam();
    for (std::size_t i = 0; i < row.emulators.size(); ++i) {
        // The index in the name gives each emulator its own directory under the shared root.
        Start("printer-" + std::to_string(i), row.emulators[i].first, row.emulators[i].second);
    }
    CPrinterPort port;
    EXPECT_EQ(port.CountPrinters(), row.expected);
    // A count ends with an open that fails, even when all is well. That expected failure must not
    // be left as an error of the port.
    EXPECT_EQ(port.lastError, kPortOk);
    // Counting again finds the same: every connection the first count made is gone.
    EXPECT_EQ(port.CountPrinters(), row.expected);
}

// Two devices of one emulator and one device each of two emulators must both count as 2, since the
// library sees device directories and not the processes behind them.
INSTANTIATE_TEST_SUITE_P(Rows, CountPrinters,
                         ::testing::Values(CountCase{"None", {}, 0}, CountCase{"One", {{{}, 1}}, 1},
                                           CountCase{
                                               "TwoOfOneEmulator", {{{"--devices", "2"}, 2}}, 2},
                                           CountCase{"TwoEmulators", {{{}, 1}, {{}, 1}}, 2}),
                         named_rows::RowName{});

TEST_F(VelqportLibrary, LeftoverDeviceOfAKilledEmulatorTakesNoIndex) {
    // Its directory and sockets stay behind, but nobody listens: the connections are refused.
    // A live printer after it is device 0.
    Start("a-gone").Kill();
    Start("b", {"--holds", "0=DEVICE_B"});
    // Makes sure that the leftover socket file is really there. Had the killed emulator tidied up,
    // the test would pass without having tried a refused connection.
    ASSERT_TRUE(fs::exists(root.Root() / "a-gone" / "PIPE00"));
    CPrinterPort port;
    ASSERT_EQ(port.CountPrinters(), 1);
    ASSERT_TRUE(port.Open());
    const Bytes reply = AskVersions(port);
    ASSERT_EQ(reply.size(), 124u);
    // The name comes from b, so the leftover that sorts before it was passed over and did not
    // occupy index 0.
    EXPECT_EQ(NameInVersionReply(reply, 0), "DEVICE_B");
    port.Close();
    // The raw open below needs a vendor and product in force, and this starts a fresh series for
    // it. Index 1 must fail: the leftover has no index at all, not merely a later one.
    SelectPrinterModel();
    EXPECT_EQ(usbLibrary.usbOpenBulk("PIPE00", 1), INVALID_HANDLE_VALUE);
}

TEST_F(VelqportLibrary, CountLooksIntoEachDeviceOnceWhateverItsIndex) {
    // With this many printers, looking again from the start for each index would show up clearly:
    // device 0 alone would be asked about a dozen times instead of twice.
    constexpr int kPrinters = 12;
    FakeVirtualPrinters printers(root.Root(), kPrinters);
    ASSERT_TRUE(printers.Ready());
    CPrinterPort port;
    ASSERT_EQ(port.CountPrinters(), kPrinters);
    for (int i = 0; i < kPrinters; ++i) {
        // Asked once whether a printer listens, then the count's own open of its control
        // channel; not once more for every index after it.
        EXPECT_LE(printers.Connections(i, "control"), 2) << "device " << i;
        // The pipes are opened once each by the count's own open. The question whether a printer
        // listens goes to the control channel and must not touch them.
        EXPECT_EQ(printers.Connections(i, "PIPE00"), 1) << "device " << i;
        EXPECT_EQ(printers.Connections(i, "PIPE01"), 1) << "device " << i;
    }
}

TEST_F(VelqportLibrary, EachCountLooksAgainSoThatAKilledPrinterLosesItsIndex) {
    EmulatorProcess& first = Start("a");
    Start("b", {"--holds", "0=DEVICE_B"});
    CPrinterPort port;
    ASSERT_EQ(port.CountPrinters(), 2);
    // Between the two counts only the process goes away. The second count must drop a even though
    // its directory remains, and b moves from index 1 to index 0.
    first.Kill();
    EXPECT_EQ(port.CountPrinters(), 1);
    ASSERT_TRUE(port.Open());
    EXPECT_EQ(NameInVersionReply(AskVersions(port), 0), "DEVICE_B");
}

TEST_F(VelqportLibrary, PrinterAttachedWithinASeriesIsFoundByItsNextOpen) {
    SelectPrinterModel();
    // This failed open has already looked at the empty root. No vendor or product is set between
    // it and the second open, so both belong to the same series and an outdated empty list would
    // be noticed.
    ASSERT_EQ(usbLibrary.usbOpenBulk("PIPE00", 0), INVALID_HANDLE_VALUE);
    Start("late");
    HANDLE handle = usbLibrary.usbOpenBulk("PIPE00", 0);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << "the root changed: it is listed again";
    CloseHandle(handle);
}

// A printer program that listens on its sockets but never accepts: each backlog is full.
class PrinterThatNeverAccepts {
  public:
    // Lays out a device by hand that passes every check up to the connection: a private directory,
    // a matching id and three listening sockets. Opening it then has to wait for a place in a
    // queue that does not move.
    explicit PrinterThatNeverAccepts(const fs::path& device) {
        fs::create_directory(device);
        // Replaces the mode given by the umask with 0700. With a group or others write bit the
        // library would skip the device, and the open would fail at once instead of waiting.
        fs::permissions(device, fs::perms::owner_all, fs::perm_options::replace);
        std::ofstream(device / "id") << "3a7c:7300\n";
        for (const char* name : {"control", "PIPE00", "PIPE01"}) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string path = (device / name).string();
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            // The library's channels carry whole messages, and a connection works only between
            // sockets of the same type, so the listeners must be of the SEQPACKET type too.
            const int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
            descriptors.push_back(listener);
            bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
            listen(listener, 0);
            // One connection that is never taken fills a backlog of none.
            const int filler = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            descriptors.push_back(filler);
            // The connect stands to the left of the && so that it runs for each socket, even after
            // an earlier one has failed. One failure is enough to leave the flag false.
            connected = connect(filler, reinterpret_cast<const sockaddr*>(&address),
                                sizeof(address)) == 0 &&
                        connected;
        }
    }
    // Closing the listeners and the fillers ends the pending connections. The socket files stay
    // and go with the test's root.
    ~PrinterThatNeverAccepts() {
        for (const int fd : descriptors) {
            close(fd);
        }
    }
    // Not copyable, because a copy would hold the same descriptor numbers and both destructors
    // would close them.
    PrinterThatNeverAccepts(const PrinterThatNeverAccepts&) = delete;
    PrinterThatNeverAccepts& operator=(const PrinterThatNeverAccepts&) = delete;

    // True only if all three queues could be filled. The test has to check it, as an empty slot
    // would let the library connect and make the timing meaningless.
    bool connected = true;

  private:
    std::vector<int> descriptors;
};

TEST_F(VelqportLibrary, OpenOfAPrinterThatNeverAcceptsEndsWithinTheLimit) {
    PrinterThatNeverAccepts printer(root.Root() / "stuck");
    ASSERT_TRUE(printer.connected);
    SelectPrinterModel();
    const auto start = SteadyClock::now();
    EXPECT_EQ(usbLibrary.usbOpenBulk("PIPE00", 0), INVALID_HANDLE_VALUE);
    const double waited = SecondsSince(start);
    // The lower bound shows that the library kept trying for nearly the whole limit. A quick
    // failure would mean that the device was skipped for another reason.
    EXPECT_GE(waited, 4.9);
    // The whole open, not each attempt, is bounded.
    EXPECT_LE(waited, kLimitAndWakingSeconds);
}

// ---- one process at a time ----

// Opens the channel of device 0 from another process; its exit status: 0 opened, 1 failed.
int OpenInAnotherProcess(const char* channel) {
    // A separate program is needed because the handles of one process share the printer, so an
    // open from the test itself could not show a refusal.
    const fs::path bin = std::getenv("LUT_TEST_BIN_DIR");
    ChildOptions options;
    options.arguments = {(bin / "velqport_open_device").string(), VELQPORT_LIBRARY_PATH, channel};
    ChildProcess child(options);
    // A child that hangs or is killed by a signal gives -1, which differs from both 0 and 1. A
    // crash is therefore not mistaken for a refused open.
    if (!child.WaitForExit(kProcessPatience) || !WIFEXITED(child.Status())) {
        return -1;
    }
    return WEXITSTATUS(child.Status());
}

// Returns the names as a set, so two listings can be compared although a directory gives its
// entries in no fixed order.
std::set<std::string> EntriesOf(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST_F(VelqportLibrary, PrinterInUseRefusesAnotherProcessUntilItIsClosed) {
    EmulatorProcess& printer = Start("printer");
    // Taken before anything is opened, to compare with later. It shows that the hold is kept
    // without a lock file inside the printer's directory.
    const auto entries = EntriesOf(printer.DevicePath());
    ASSERT_EQ(OpenInAnotherProcess("PIPE00"), 0) << "nobody has the printer yet";
    CPrinterPort port;
    ASSERT_TRUE(port.Open());
    // The port has the two pipes open, yet the control channel is refused as well. The hold covers
    // the whole device and not single channels.
    for (const char* channel : {"PIPE00", "PIPE01", "control"}) {
        EXPECT_EQ(OpenInAnotherProcess(channel), 1) << channel;
    }
    // The handles of one process share the printer.
    SelectPrinterModel();
    HANDLE control = usbLibrary.usbOpenCont(0, 0);
    EXPECT_NE(control, INVALID_HANDLE_VALUE);
    CloseHandle(control);
    // Closing one handle must not release the printer while others are open. Here the control
    // handle has just been closed and the port's pipes still count.
    EXPECT_EQ(OpenInAnotherProcess("PIPE00"), 1) << "still held by the two pipes";
    EXPECT_EQ(EntriesOf(printer.DevicePath()), entries) << "holding creates nothing there";
    port.Close();
    // Once the last handle is closed the other process succeeds, so the refusals above came from
    // the hold and not from a fault in the child program.
    EXPECT_EQ(OpenInAnotherProcess("PIPE00"), 0);
}

// ---- devices that must not count ----

struct UntrustedCase {
    // One way in which device a may fail to qualify, together with how many of a and b should then
    // count.
    const char* name;
    // Options of emulator "a"; emulator "b" is a good printer that comes after it.
    std::vector<std::string> options;
    // Done to a's directory (and the root) once both are attached.
    std::function<bool(const fs::path& device, const fs::path& root)> change;
    std::int32_t expected;
};

// Adds bits without clearing any, and reports failure as false so that the row is skipped instead
// of the test ending in an exception.
bool AddPermissions(const fs::path& path, fs::perms permissions) {
    std::error_code error;
    fs::permissions(path, permissions, fs::perm_options::add, error);
    return !error;
}

// Only root may give a file away, so for other users this returns false before chown is tried. The
// group is left alone by passing -1.
bool GiveToStranger(const fs::path& path) {
    return getuid() == 0 && chown(path.c_str(), kStranger, static_cast<gid_t>(-1)) == 0;
}

// For rows in which the emulator's options already make the difference, or in which nothing is
// wrong at all.
bool Unchanged(const fs::path&, const fs::path&) {
    return true;
}

// Joins the fixture with the rows. Each row starts two emulators, so a wrong device is tested next
// to a good one.
class DevicesNotCounted : public VelqportLibrary,
                          public ::testing::WithParamInterface<UntrustedCase> {};

TEST_P(DevicesNotCounted, AreSkippedAndTakeNoIndex) {
    const UntrustedCase& row = GetParam();
    EmulatorProcess& a = Start("a", row.options);
    Start("b", {"--holds", "0=DEVICE_B"});
    // The change comes after both emulators have attached, so it cannot disturb their start and
    // meets the library alone.
    if (!row.change(a.DevicePath(), root.Root())) {
        GTEST_SKIP() << "cannot make that change here (giving a directory away needs root)";
    }
    CPrinterPort port;
    ASSERT_EQ(port.CountPrinters(), row.expected);
    // With the root itself refused, b is hidden too. There is nothing to ask for its version, and
    // the open has to fail.
    if (row.expected == 0) {
        EXPECT_FALSE(port.Open());
        return;
    }
    ASSERT_TRUE(port.Open());
    const Bytes reply = AskVersions(port);
    ASSERT_EQ(reply.size(), 124u);
    // With a count of 1, only b is left and answers as DEVICE_B. With 2, a is still device 0 and
    // answers with the emulator's default name, so the check tells a skipped device from one that
    // merely moved.
    EXPECT_EQ(NameInVersionReply(reply, 0), row.expected == 1 ? "DEVICE_B" : "SLTA7170")
        << "device index 0 is the first device that counts";
}

// BothTrusted is the control row: without any change both printers count, so the 1 in the other
// rows comes from the change. Most rows alter a single property and leave the emulator running and
// listening.
INSTANTIATE_TEST_SUITE_P(
    Rows, DevicesNotCounted,
    ::testing::Values(
        UntrustedCase{"BothTrusted", {}, Unchanged, 2},
        UntrustedCase{
            "OwnedByAnotherUser",
            {},
            [](const fs::path& device, const fs::path&) { return GiveToStranger(device); },
            1},
        UntrustedCase{"WritableByGroup",
                      {},
                      [](const fs::path& device, const fs::path&) {
                          return AddPermissions(device, fs::perms::group_write);
                      },
                      1},
        UntrustedCase{"WritableByOthers",
                      {},
                      [](const fs::path& device, const fs::path&) {
                          return AddPermissions(device, fs::perms::others_write);
                      },
                      1},
        UntrustedCase{"HiddenName",
                      {},
                      [](const fs::path& device, const fs::path& root) {
                          std::error_code error;
                          // A rename moves the directory with its sockets, and the emulator goes
                          // on listening on them. The leading dot is then the only reason to pass
                          // over the device.
                          fs::rename(device, root / ".a", error);
                          return !error;
                      },
                      1},
        UntrustedCase{"IdInUpperCase",
                      {},
                      [](const fs::path& device, const fs::path&) {
                          // Overwrites the id with the same numbers in upper case. Only the
                          // spelling differs, so a parser that accepted either case would count
                          // the device.
                          std::ofstream(device / "id", std::ios::trunc) << "3A7C:7300\n";
                          return true;
                      },
                      1},
        UntrustedCase{"IdIsASymbolicLink",
                      {},
                      [](const fs::path& device, const fs::path& root) {
                          // A well-formed id, but reached through a link.
                          const fs::path elsewhere = root.parent_path() / "id-elsewhere";
                          std::error_code error;
                          // The file is moved above the root, so it does not become an entry
                          // there. If the move fails, the old id is still in place and the link
                          // cannot be created, so the single error code reports either failure.
                          fs::rename(device / "id", elsewhere, error);
                          fs::create_symlink(elsewhere, device / "id", error);
                          return !error;
                      },
                      1},
        UntrustedCase{
            "IdMissing",
            {},
            [](const fs::path& device, const fs::path&) { return fs::remove(device / "id"); },
            1},
        // A link to a device's directory is no second device, even when it sorts first.
        UntrustedCase{"LinkToTheDevice",
                      {},
                      [](const fs::path& device, const fs::path& root) {
                          std::error_code error;
                          // In byte order "0-link" comes before "a", so a link that was followed
                          // would become index 0 and raise the count to 3.
                          fs::create_directory_symlink(device, root / "0-link", error);
                          return !error;
                      },
                      2},
        UntrustedCase{"OtherProduct", {"--product", "7301"}, Unchanged, 1},
        UntrustedCase{"OtherVendor", {"--vendor", "3a7d"}, Unchanged, 1},
        // A root that fails the test hides every device in it.
        UntrustedCase{"RootWritableByGroup",
                      {},
                      [](const fs::path&, const fs::path& root) {
                          return AddPermissions(root, fs::perms::group_write);
                      },
                      0},
        UntrustedCase{"RootWritableByOthers",
                      {},
                      [](const fs::path&, const fs::path& root) {
                          return AddPermissions(root, fs::perms::others_write);
                      },
                      0},
        UntrustedCase{"RootOwnedByAnotherUser",
                      {},
                      [](const fs::path&, const fs::path& root) { return GiveToStranger(root); },
                      0}),
    named_rows::RowName{});

// ---- devices of another product ----

// Three listening devices: fake-000 names another product, fake-001 another vendor, fake-002
// the printer. The other two must see no connection at all, whatever is asked of the library.
class OtherProducts : public VelqportLibrary {
  protected:
    // The base binds the library first, then the devices are checked, and only then are two of
    // them given ids that do not match. Device 2 keeps the id of the printer.
    void SetUp() override {
        VelqportLibrary::SetUp();
        ASSERT_TRUE(printers.Ready());
        Rename(0, "3a7c:7301\n");
        Rename(1, "3a7d:7300\n");
    }
    // One of the tests chooses devices by name, and the choice lasts in the library. Without this,
    // the next test in the process would see no printers.
    void TearDown() override { ASSERT_TRUE(usbLibrary.velqportSelectDevice("")); }

    // Overwrites the id file in place while the device goes on listening. The index is appended to
    // "fake-00", so it must be a single digit.
    void Rename(int index, const char* id) {
        std::ofstream(root.Root() / ("fake-00" + std::to_string(index)) / "id", std::ios::trunc)
            << id;
    }

    // Adds up the connections seen on the three channels, so a single stray one on any of them
    // makes the sum differ from 0.
    int ConnectionsTo(int index) {
        return printers.Connections(index, "control") + printers.Connections(index, "PIPE00") +
               printers.Connections(index, "PIPE01");
    }

    static std::string LastReasonText() {
        // The buffer starts as zeros and its size is passed along, so a longer text is cut at 255
        // characters and still ends properly.
        char text[256] = {};
        usbLibrary.velqportLastReason(nullptr, text, sizeof(text));
        return text;
    }

    // Members of the base class are built first and destroyed last. The root therefore exists when
    // the three devices are made in it and outlives them.
    FakeVirtualPrinters printers{root.Root(), 3};
};

TEST_F(OtherProducts, AreNeverConnectedToForCountingListingOrOpening) {
    CPrinterPort port;
    ASSERT_EQ(port.CountPrinters(), 1);
    char identifier[64] = {};
    ASSERT_GT(usbLibrary.velqportDeviceId(0, identifier, sizeof(identifier)), 0u);
    // The third directory is device 0, because the two before it do not match and take no index.
    // The call for index 1 then finds nothing.
    EXPECT_STREQ(identifier, "virtual:fake-002");
    EXPECT_EQ(usbLibrary.velqportDeviceId(1, identifier, sizeof(identifier)), 0u);
    SelectPrinterModel();
    ExpectOnlyTheFirstIndexOpens();
    // Named by its identifier, a device of another product is still not one of the model.
    for (const char* named : {"virtual:fake-000", "virtual:fake-001"}) {
        // Choosing a device of another product succeeds, since only the form of the identifier is
        // checked. The count of 0 shows that the choice narrows the devices of the model and does
        // not replace the match.
        ASSERT_TRUE(usbLibrary.velqportSelectDevice(named));
        EXPECT_EQ(port.CountPrinters(), 0) << named;
        SelectPrinterModel();
        EXPECT_EQ(usbLibrary.usbOpenBulk("PIPE00", 0), INVALID_HANDLE_VALUE) << named;
    }
    // Checked last, so that the sums cover the counts, the identifiers, the opens and the choices
    // by name together. The sum for device 2 shows that connections are in fact recorded.
    EXPECT_EQ(ConnectionsTo(0), 0);
    EXPECT_EQ(ConnectionsTo(1), 0);
    EXPECT_GT(ConnectionsTo(2), 0) << "the printer of the model was connected to";
}

TEST_F(OtherProducts, DeviceThatTurnsIntoAnotherProductWithinASeriesIsNotOpened) {
    SelectPrinterModel();
    // The first look of this series takes place here, while device 2 still matches. The length is
    // that of "virtual:fake-002", 16 characters.
    ASSERT_EQ(usbLibrary.velqportDeviceId(0, nullptr, 0), std::string("virtual:fake-002").size());
    // The look itself may already have connected to the device, so the test compares with this
    // number and not with 0.
    const int before = ConnectionsTo(2);
    Rename(2, "3a7c:7301\n");
    // The same series, which saw the device match: the open reads its id again.
    for (HANDLE handle : {usbLibrary.usbOpenCont(0, 0), usbLibrary.usbOpenBulk("PIPE00", 0),
                          usbLibrary.usbOpenBulk("PIPE01", 0)}) {
        EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
    }
    // The reason names the device and says that it has changed, which a plain "no device" would
    // hide from the user.
    EXPECT_NE(LastReasonText().find("virtual:fake-002 no longer names a printer of the model"),
              std::string::npos)
        << LastReasonText();
    EXPECT_EQ(ConnectionsTo(2), before);
    EXPECT_EQ(ConnectionsTo(0) + ConnectionsTo(1), 0);
}

// ---- opening ----

TEST_F(VelqportLibrary, OpensOnlyTheThreeChannelsOfAnExistingIndex) {
    Start("printer");
    SelectPrinterModel();
    // The three opens take place in the order written, before the loop body runs once. All three
    // channels are thus open together before the first is closed.
    for (HANDLE handle : {usbLibrary.usbOpenCont(0, 0), usbLibrary.usbOpenBulk("PIPE00", 0),
                          usbLibrary.usbOpenBulk("PIPE01", 0)}) {
        EXPECT_NE(handle, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(CloseHandle(handle));
    }
    EXPECT_EQ(usbLibrary.usbOpenCont(1, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(usbLibrary.usbOpenBulk("PIPE00", 1), INVALID_HANDLE_VALUE);
    // The largest possible index must simply fail. Code that added something to it would wrap
    // around and could end at an existing device.
    EXPECT_EQ(usbLibrary.usbOpenBulk("PIPE01", 0xFFFFFFFFu), INVALID_HANDLE_VALUE);
    // Names must match exactly, in case and in length. "control" and "id" are real entries of the
    // device directory, so a name that was just joined to the path would reach them.
    for (const char* name : {"PIPE02", "pipe00", "PIPE0", "PIPE000", "control", "id", ""}) {
        EXPECT_EQ(usbLibrary.usbOpenBulk(name, 0), INVALID_HANDLE_VALUE) << name;
    }
    EXPECT_EQ(usbLibrary.usbOpenBulk(nullptr, 0), INVALID_HANDLE_VALUE);
}

TEST_F(VelqportLibrary, RefusedVendorMatchesNothingAndAnotherVendorNothingHere) {
    Start("printer");
    SelectPrinterModel();
    // A refused vendor returns 0 and also ends the match set up just before, so the open fails
    // although the printer is attached.
    EXPECT_EQ(usbLibrary.setVenderID(0x0000), 0u);
    EXPECT_EQ(usbLibrary.usbOpenBulk("PIPE00", 0), INVALID_HANDLE_VALUE);
    SelectPrinterModel();
    // The same open works once the vendor is accepted again, so the failure before it came from
    // the refusal alone.
    HANDLE handle = usbLibrary.usbOpenBulk("PIPE00", 0);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE);
    CloseHandle(handle);
    EXPECT_EQ(usbLibrary.setVenderID(0xFFFF), 0u);
    EXPECT_EQ(usbLibrary.usbOpenBulk("PIPE00", 0), INVALID_HANDLE_VALUE);
    // Another vendor, once accepted, matches nothing here.
    EXPECT_NE(usbLibrary.setVenderID(LUT_PRINTER_VENDOR_ID + 1), 0u);
    EXPECT_EQ(usbLibrary.usbOpenBulk("PIPE00", 0), INVALID_HANDLE_VALUE);
}

std::set<std::string> OpenDescriptors() {
    std::set<std::string> names;
    // The listing needs a descriptor of its own, which appears in each snapshot. New descriptors
    // get the lowest free number, so two equal states still give equal sets.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST_F(VelqportLibrary, HandlesHoldCloseOnExecDescriptorsAndLeakNone) {
    Start("printer");
    CPrinterPort port;
    const auto before = OpenDescriptors();
    // Each count opens channels and ends with a failed open, so both paths run twenty times. A
    // descriptor lost on either one would show in the comparison.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(port.CountPrinters(), 1);
    }
    EXPECT_EQ(OpenDescriptors(), before) << "counting leaves no descriptor behind";

    ASSERT_TRUE(port.Open());
    std::vector<int> added;
    for (const std::string& name : OpenDescriptors()) {
        if (!before.contains(name)) {
            added.push_back(std::stoi(name));
        }
    }
    EXPECT_EQ(added.size(), 3u) << "one connection per pipe and one hold on the device";
    for (const int fd : added) {
        // Close-on-exec keeps a connection or the hold from passing to a child program. A child
        // that inherited the hold could keep the printer in use after this process had closed it.
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << "descriptor " << fd;
    }
    port.Close();
    EXPECT_EQ(OpenDescriptors(), before);
}

// ---- transfers ----

TEST_F(VelqportLibrary, VersionRequestIsAnsweredWithTheWholeReply) {
    Start("printer");
    CPrinterPort port;
    ASSERT_TRUE(port.Open());
    const Bytes reply = AskVersions(port);
    ASSERT_EQ(reply.size(), 124u);
    // The length is checked with ASSERT first, so the four bytes compared here are known to be in
    // the reply.
    EXPECT_TRUE(std::equal(std::begin(kReplyMagic), std::end(kReplyMagic), reply.begin()));
    EXPECT_EQ(NameInVersionReply(reply, 0), "SLTA7170");
    EXPECT_EQ(NameInVersionReply(reply, 14), "SLTCX267");
    EXPECT_EQ(port.lastError, kPortOk);
}

TEST_F(VelqportLibrary, DataFrameChangesTheReportedVersion) {
    Start("printer");
    CPrinterPort port;
    ASSERT_TRUE(port.Open());
    const Bytes first = DataFrameWithName(0x00, 800, "SLTA7180");
    const Bytes ninth = DataFrameWithName(0x12, 1552, "SLTCX272");
    // The frame is 512 bytes longer than the size given when it was made: 800 + 512 = 1312, and
    // below it 1552 + 512 = 2064. Each write has to deliver that whole number.
    EXPECT_EQ(port.Write(first.data(), static_cast<DWORD>(first.size())), 1312u);
    EXPECT_EQ(port.Write(ninth.data(), static_cast<DWORD>(ninth.size())), 2064u);
    const Bytes reply = AskVersions(port);
    ASSERT_EQ(reply.size(), 124u);
    EXPECT_EQ(NameInVersionReply(reply, 0), "SLTA7180");
    // The second frame was made with 0x12, which is 18, and its name turns up in segment 9. The
    // first was made with 0 and changed segment 0.
    EXPECT_EQ(NameInVersionReply(reply, 9), "SLTCX272");
    EXPECT_EQ(NameInVersionReply(reply, 10), "SLTC7173") << "the other segments keep theirs";
    EXPECT_EQ(port.lastError, kPortOk);
}

TEST_F(VelqportLibrary, ReadFailsAfterTheLimitWhenThePrinterNeverAnswers) {
    // The emulator takes the request but stays silent, so the write succeeds and only the read
    // runs into the limit.
    Start("printer", {"--no-reply", "version"});
    CPrinterPort port;
    ASSERT_TRUE(port.Open());
    ExpectReadFailsAfterTheLimit(port, kVersionRequest, 124);
}

TEST_F(VelqportLibrary, PrinterThatGoesAwayFailsTheNextTransfersAtOnce) {
    EmulatorProcess& printer = Start("printer");
    CPrinterPort port;
    ASSERT_TRUE(port.Open());
    // The connections were made while the emulator was alive. Its death closes the far ends, which
    // the library must notice without waiting out the limit.
    printer.Kill();
    const Bytes request = kVersionRequest;
    Bytes reply(124);
    const auto start = SteadyClock::now();
    // Neither transfer may report any bytes, and both share one time bound. A wait in either one
    // would break it.
    EXPECT_EQ(port.Write(request.data(), 6), 0u);
    EXPECT_EQ(port.Read(reply.data(), 124), 0u);
    EXPECT_LT(SecondsSince(start), kAtOnceSeconds);
    EXPECT_EQ(port.lastError, kPortTransferFailed);
}

TEST_F(VelqportLibrary, ConnectionDroppedByThePrinterFailsTheNextWriteAtOnce) {
    Start("printer", {"--fail-frame", "data:1"});
    CPrinterPort port;
    ASSERT_TRUE(port.Open());
    const Bytes frame = DataFrameWithName(0x02, 1552, "SLTBX272");
    // Success here means only that the message was handed over. The emulator drops the connection
    // as a result of this frame, so the first write cannot report it.
    ASSERT_EQ(port.Write(frame.data(), 2064), 2064u) << "the frame itself was delivered";
    const auto start = SteadyClock::now();
    DWORD written = 0;
    // The printer drops the connection when it takes the frame, a moment after.
    ASSERT_TRUE(WaitUntil(kProcessPatience, [&] {
        // Writes again until one fails, because the moment of the drop is not known. Writes that
        // still get through are harmless, and the last result is kept for the check below.
        written = port.Write(frame.data(), 2064);
        return written != 2064;
    }));
    // A message goes out whole or not at all, so the failed write reports 0 and not part of the
    // 2064 bytes.
    EXPECT_EQ(written, 0u);
    EXPECT_LT(SecondsSince(start), kAtOnceSeconds);
    EXPECT_EQ(port.lastError, kPortTransferFailed);
}

// Opens the three channels directly and gives the tests the bare handles, so that they can use
// buffer sizes and directions the port class would not.
class RawPipes : public VelqportLibrary {
  protected:
    void SetUp() override {
        VelqportLibrary::SetUp();
        Start("printer");
        SelectPrinterModel();
        // All three results are stored before the first is checked. If one open fails, TearDown
        // still closes the handles of the others.
        control = usbLibrary.usbOpenCont(0, 0);
        toPrinter = usbLibrary.usbOpenBulk("PIPE00", 0);
        fromPrinter = usbLibrary.usbOpenBulk("PIPE01", 0);
        ASSERT_NE(control, INVALID_HANDLE_VALUE);
        ASSERT_NE(toPrinter, INVALID_HANDLE_VALUE);
        ASSERT_NE(fromPrinter, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        for (HANDLE handle : {control, toPrinter, fromPrinter}) {
            // A handle whose open failed, or was not reached because SetUp stopped early, still
            // has the invalid value and is left alone.
            if (handle != INVALID_HANDLE_VALUE) {
                CloseHandle(handle);
            }
        }
    }
    // Returns what WriteFile returned and leaves the number of bytes in moved, as the tests check
    // the two separately.
    bool Write(HANDLE handle, const Bytes& frame, DWORD* moved) {
        return WriteFile(handle, frame.data(), static_cast<DWORD>(frame.size()), moved, nullptr);
    }

    HANDLE control = INVALID_HANDLE_VALUE;
    HANDLE toPrinter = INVALID_HANDLE_VALUE;
    HANDLE fromPrinter = INVALID_HANDLE_VALUE;
};

TEST_F(RawPipes, MessageLongerThanTheBufferFailsTheReadAndIsLost) {
    DWORD moved = 0;
    ASSERT_TRUE(Write(toPrinter, kVersionRequest, &moved));
    Bytes buffer(124);
    // The reply has 124 bytes and the buffer is given as 19. The read must fail and report 0
    // bytes, not hand over the first 19 as if they were a message.
    EXPECT_FALSE(ReadFile(fromPrinter, buffer.data(), 19, &moved, nullptr));
    EXPECT_EQ(moved, 0u);
    // Nothing of the version reply is left over: the next read takes the next message whole.
    ASSERT_TRUE(Write(toPrinter, kStatusRequest, &moved));
    EXPECT_TRUE(ReadFile(fromPrinter, buffer.data(), 124, &moved, nullptr));
    // The 19 bytes belong to the status reply. Had the rest of the version reply been kept, this
    // read would have returned some of its remaining bytes instead.
    EXPECT_EQ(moved, 19u) << "a shorter message is a short read";
}

TEST_F(RawPipes, WrongDirectionsCarryNothing) {
    // Starts at a value no transfer here would give, so the 0 checked below must have been written
    // by the failed call.
    DWORD moved = 99;
    Bytes buffer(124);
    EXPECT_FALSE(Write(fromPrinter, kVersionRequest, &moved));
    EXPECT_EQ(moved, 0u);
    // The control channel carries data in neither direction, so a write and a read on it both
    // fail, just as they do on the pipe that runs the other way.
    EXPECT_FALSE(Write(control, kVersionRequest, &moved));
    EXPECT_FALSE(ReadFile(toPrinter, buffer.data(), 124, &moved, nullptr));
    EXPECT_FALSE(ReadFile(control, buffer.data(), 124, &moved, nullptr));
    // None of it reached the printer, and the pipes still work the right way round.
    ASSERT_TRUE(Write(toPrinter, kVersionRequest, &moved));
    ASSERT_TRUE(ReadFile(fromPrinter, buffer.data(), 124, &moved, nullptr));
    EXPECT_EQ(moved, 124u);
    // The emulator reports input it cannot interpret, so a request that had strayed into it
    // through a wrong channel could leave that text in its output.
    EXPECT_EQ(emulators.front()->Output().find("not understood"), std::string::npos);
}

}  // namespace
