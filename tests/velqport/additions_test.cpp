// The device library's optional additions against printer emulators, through the tool's own
// pieces: why the last open failed, the identifiers of the attached printers, and the choice
// of one of them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "printer_ids.h"
#include "tests/support/emulated_printer.h"
#include "tests/support/foreign_hold.h"
#include "tests/support/named_rows.h"
#include "usb/port_diagnosis.h"
#include "usb/printer_directory.h"
#include "usb/printer_port.h"
#include "usb/usb_library.h"

using namespace printer_bytes;

namespace {

using named_rows::PrintTo;

// A user id that owns nothing here.
constexpr uid_t kStranger = 4242;

// Fixture for tests that run the real library against emulator processes. The bound library and
// its choice of printer outlive a single test, while the device root, the emulators and the
// environment changes belong to one test and go with it.
class LibraryAdditions : public ::testing::Test {
  protected:
    void SetUp() override {
        // The library object is shared by the whole test process, so only the first test to arrive
        // binds it. Later tests find the module set and skip the bind.
        if (usbLibrary.module == nullptr) {
            ASSERT_TRUE(usbLibrary.Bind("Velqport.dll"));
        }
        // These tests depend on the optional calls, so a library without them stops each test
        // here, before any printer is started.
        ASSERT_TRUE(PrinterDirectory::Available());
    }
    // An empty identifier lifts the choice of printer. The choice is held outside the fixture, so
    // without this a test that selected one printer would hide the others from the next test.
    void TearDown() override { PrinterDirectory::Select(""); }

  public:
    // Starts one emulator under the test's root and waits until it is attached, so a count
    // straight after this call can find it. The wait is checked with EXPECT because ASSERT cannot
    // be used in a function that returns a value.
    EmulatorProcess& Start(const std::string& name, std::vector<std::string> options = {}) {
        // Each emulator sits behind its own pointer, so a reference returned earlier stays valid
        // when a later Start makes the vector grow.
        emulators.push_back(std::make_unique<EmulatorProcess>(root, name, std::move(options)));
        EmulatorProcess& emulator = *emulators.back();
        EXPECT_TRUE(emulator.WaitAttached()) << emulator.Output();
        return emulator;
    }

    // The first version name that device index 0 reports.
    static std::string FirstVersionOfDevice0() {
        CPrinterPort port;
        // Failures come back as bracketed texts instead of assertions. The caller's comparison
        // with an expected name then fails and shows which step went wrong.
        if (!port.Open()) {
            return "(not opened)";
        }
        const Bytes request = kVersionRequest;
        port.Write(request.data(), static_cast<DWORD>(request.size()));
        Bytes reply(124);
        // Shrinks the buffer to the number of bytes read. A failed read gives 0 and a partial one
        // fewer than 124, and both end as "(no reply)" rather than as a name taken from unfilled
        // bytes.
        reply.resize(port.Read(reply.data(), static_cast<DWORD>(reply.size())));
        return reply.size() == 124 ? NameInVersionReply(reply, 0) : "(no reply)";
    }

  protected:
    // Members are destroyed in reverse order: the environment first, then the emulators, then the
    // root. An emulator therefore does not lose its directory while it is still running.
    TestDeviceRoot root;
    std::vector<std::unique_ptr<EmulatorProcess>> emulators;
    ScopedEnvironment environment;
};

// ---- why an open failed ----

struct ReasonCase {
    // One situation in which no printer can be opened, with the reason and the words the library
    // must give for it. The name becomes part of the test's name.
    const char* name;
    // Makes the situation; false when it cannot be made here (the test is then skipped).
    std::function<bool(LibraryAdditions&, const fs::path& root, ScopedEnvironment&)> arrange;
    PortReason expected;
    // What the library's text must name.
    std::vector<std::string> mentions;
};

// A row's arrange function returns only a bool, so a hold it takes needs a place that outlives the
// call. It has to last through the count and the open that are being tested.
std::unique_ptr<ForeignHold> heldByTheTest;

// Adds the table rows to the shared fixture. WithParamInterface is used because the base is a
// plain test fixture and not already a parameterised one.
class OpenFailure : public LibraryAdditions, public ::testing::WithParamInterface<ReasonCase> {
  protected:
    void TearDown() override {
        // Lets go of the printer before the fixture's members are destroyed, since the held
        // directory lies in the root that goes away with them. For rows that took no hold the
        // pointer is empty and the reset does nothing.
        heldByTheTest.reset();
        LibraryAdditions::TearDown();
    }
};

TEST_P(OpenFailure, IsSaidAfterTheCountAndTheOpenAndClearedByTheNextSeries) {
    const ReasonCase& row = GetParam();
    // The printers and the environment must be in place before the first library call. False here
    // also covers a step that failed, such as a hold that could not be taken, and skips the row.
    if (!row.arrange(*this, root.Root(), environment)) {
        GTEST_SKIP() << "cannot arrange that here (giving a directory away needs root)";
    }
    CPrinterPort port;
    ASSERT_EQ(port.CountPrinters(), 0);
    // The count is a series of opens: after a count of 0 the reason is index 0's.
    const PortDiagnosis counted = LastPortDiagnosis();
    EXPECT_EQ(counted.reason, row.expected) << counted.text;
    for (const std::string& part : row.mentions) {
        EXPECT_NE(counted.text.find(part), std::string::npos) << counted.text;
    }
    // The text has to fit on one line for whoever prints it, even when it contains a path or a
    // list of allowed values.
    EXPECT_EQ(counted.text.find('\n'), std::string::npos);

    // The same reason must come from a direct open as from the count, so a caller may ask after
    // either one.
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(LastPortDiagnosis().reason, row.expected);
    EXPECT_FALSE(DescribePortDiagnosis(LastPortDiagnosis()).empty());

    // Setting the vendor begins a new series, which wipes the old reason. A reason must therefore
    // be read before the next count or open, as those set the vendor first.
    ASSERT_NE(usbLibrary.setVenderID(LUT_PRINTER_VENDOR_ID), 0u);
    EXPECT_EQ(LastPortDiagnosis().reason, PortReason::None);
    EXPECT_EQ(LastPortDiagnosis().text, "");
}

// Adds permission bits and keeps those already set, so a directory with mode 0700 given group
// write becomes 0720. Failure is returned rather than thrown, which lets a row turn it into a
// skip.
bool AddPermissions(const fs::path& path, fs::perms permissions) {
    std::error_code error;
    fs::permissions(path, permissions, fs::perm_options::add, error);
    return !error;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OpenFailure,
    ::testing::Values(
        ReasonCase{"NoPrinter",
                   [](LibraryAdditions&, const fs::path&, ScopedEnvironment&) { return true; },
                   PortReason::NoDevice,
                   {"no printer"}},
        ReasonCase{"NoDeviceRoot",
                   [](LibraryAdditions&, const fs::path& root, ScopedEnvironment& environment) {
                       // The path is never created. A missing root counts as having no device, not
                       // as a faulty root, and the text still has to name the path that was looked
                       // at.
                       environment.Set("VELQPORT_DEVICE_DIR", (root / "absent").string());
                       return true;
                   },
                   PortReason::NoDevice,
                   {"/absent"}},
        ReasonCase{"RootIsAFile",
                   [](LibraryAdditions&, const fs::path& root, ScopedEnvironment& environment) {
                       const fs::path file = root / "file";
                       // The stream is a temporary and is closed at the end of this statement, so
                       // the file is complete before the library looks at it.
                       std::ofstream(file) << "not a directory\n";
                       environment.Set("VELQPORT_DEVICE_DIR", file.string());
                       return true;
                   },
                   PortReason::DeviceRoot,
                   {"/file", "not a directory"}},
        ReasonCase{"RootIsALinkLoop",
                   [](LibraryAdditions&, const fs::path& root, ScopedEnvironment& environment) {
                       const fs::path loop = root / "loop";
                       // The link's target is its own absolute path, so resolving it can never end
                       // and the system reports a loop.
                       fs::create_symlink(loop, loop);
                       environment.Set("VELQPORT_DEVICE_DIR", loop.string());
                       return true;
                   },
                   PortReason::DeviceRoot,
                   {"/loop", "loop of symbolic links"}},
        ReasonCase{"RootWritableByGroup",
                   [](LibraryAdditions& test, const fs::path& root, ScopedEnvironment&) {
                       // The printer attaches while the root is still acceptable. Afterwards the
                       // group write bit is the only thing that can keep it from being counted.
                       test.Start("printer");
                       return AddPermissions(root, fs::perms::group_write);
                   },
                   PortReason::DeviceRoot,
                   {"devices", "writable by its group"}},
        ReasonCase{"RootWritableByOthers",
                   [](LibraryAdditions&, const fs::path& root, ScopedEnvironment&) {
                       return AddPermissions(root, fs::perms::others_write);
                   },
                   PortReason::DeviceRoot,
                   {"devices", "writable by others"}},
        ReasonCase{"RootOwnedByAnotherUser",
                   [](LibraryAdditions&, const fs::path& root, ScopedEnvironment&) {
                       // The user is tested first, so chown runs only as root and everyone else
                       // gets a skip. A group of -1 leaves the group unchanged, which keeps
                       // ownership by user 4242 as the single difference.
                       return getuid() == 0 &&
                              chown(root.c_str(), kStranger, static_cast<gid_t>(-1)) == 0;
                   },
                   PortReason::DeviceRoot,
                   {"devices", "owned by user 4242"}},
        ReasonCase{"BackendMisspelt",
                   [](LibraryAdditions& test, const fs::path&, ScopedEnvironment& environment) {
                       // With a good printer attached, the misspelt backend name alone explains
                       // the count of 0. The text must quote the wrong value and both accepted
                       // ones.
                       test.Start("printer");
                       environment.Set("VELQPORT_BACKEND", "virtaul");
                       return true;
                   },
                   PortReason::UnknownBackend,
                   {"\"virtaul\"", "\"usb\"", "\"virtual\""}},
        ReasonCase{"HeldByAnotherProcess",
                   [](LibraryAdditions& test, const fs::path&, ScopedEnvironment&) {
                       // The emulator has to be attached before the hold is taken, because the
                       // hold is placed on its device directory. Take reports whether the hold
                       // succeeded, and that result decides between running and skipping the row.
                       heldByTheTest =
                           std::make_unique<ForeignHold>(test.Start("printer").DevicePath());
                       return heldByTheTest->Take();
                   },
                   PortReason::InUse,
                   {"virtual:printer", "another process"}},
        ReasonCase{"ChosenPrinterAbsent",
                   [](LibraryAdditions& test, const fs::path&, ScopedEnvironment&) {
                       test.Start("printer");
                       // A well-formed identifier is accepted even though no such printer is
                       // attached. The absence shows only at the open, and the attached printer
                       // must not be used in its place.
                       return PrinterDirectory::Select("virtual:elsewhere");
                   },
                   PortReason::NotSelected,
                   {"virtual:elsewhere"}}),
    named_rows::RowName{});

TEST_F(LibraryAdditions, SuccessfulOpensLeaveNoReasonAndACountSaysWhyItStopped) {
    Start("a");
    Start("b");
    CPrinterPort port;
    // Indexes 0 and 1 open and index 2 does not, which ends the count. A successful count
    // therefore leaves a reason behind, and only the successful open after it clears that reason.
    ASSERT_EQ(port.CountPrinters(), 2);
    EXPECT_EQ(LastPortDiagnosis().reason, PortReason::NoDevice) << "index 2 was tried";
    ASSERT_TRUE(port.Open());
    EXPECT_EQ(LastPortDiagnosis().reason, PortReason::None);
}

TEST_F(LibraryAdditions, SocketTheUserMayNotOpenIsAttachedButDenied) {
    EmulatorProcess& printer = Start("printer");
    for (const char* socket : {"control", "PIPE00", "PIPE01"}) {
        // Connecting to a Unix socket needs write permission on it. Mode 0 on all three refuses
        // the open, while the directory and its id file still describe an attached printer.
        fs::permissions(printer.DevicePath() / socket, fs::perms::none, fs::perm_options::replace);
    }
    // Root passes over file modes; without its capabilities it is an ordinary owner.
    const fs::path bin = std::getenv("LUT_TEST_BIN_DIR");
    // The open runs in a child program, because the capabilities must be shed by the process that
    // connects and the test itself has to keep its own.
    std::vector<std::string> command = {(bin / "velqport_open_device").string(),
                                        VELQPORT_LIBRARY_PATH, "PIPE00"};
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0) {
            GTEST_SKIP() << "running as root without setpriv to shed the capabilities";
        }
        // Puts setpriv in front of the command, so it drops the capabilities and then runs the
        // rest. The "--" ends its options, so the program path after it is not read as one.
        command.insert(command.begin(),
                       {"/usr/bin/setpriv", "--inh-caps=-all", "--bounding-set=-all", "--"});
    }
    ChildOptions options;
    options.arguments = command;
    options.outputFile = (root.Scratch() / "open.out").string();
    ChildProcess child(options);
    ASSERT_TRUE(child.WaitForExit(kProcessPatience));
    ASSERT_TRUE(WIFEXITED(child.Status()));
    EXPECT_EQ(WEXITSTATUS(child.Status()), 1);
    const std::string said = ReadWholeFile(options.outputFile);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the output begins with "2 ".
    EXPECT_EQ(said.rfind("2 ", 0), 0u) << said;
    EXPECT_NE(said.find("permission denied on " + (printer.DevicePath() / "PIPE00").string()),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("virtual:printer"), std::string::npos) << said;
}

// ---- identifiers and the choice of one printer ----

TEST_F(LibraryAdditions, EveryAttachedPrinterHasItsIdentifierHeldOrNot) {
    // The printers are started as b, then a. The expected list a, b therefore shows that the order
    // comes from the names and not from the time of attaching.
    Start("b", {"--holds", "0=DEVICE_B"});
    Start("a", {"--holds", "0=DEVICE_A"});
    Start("c-gone").Kill();
    ForeignHold hold(root.Root() / "a");
    ASSERT_TRUE(hold.Take());
    EXPECT_EQ(PrinterDirectory::AttachedIds(), (std::vector<std::string>{"virtual:a", "virtual:b"}))
        << "in index order; a printer another process holds is still attached, a killed one not";
}

// Which printers another process holds, asked without disturbing why the count stopped; one
// this process holds itself is free to it.
TEST_F(LibraryAdditions, HeldPrintersAreNamedAndTheReasonOfTheCountStays) {
    const EmulatorProcess& a = Start("a");
    Start("c");
    // Attached (its control channel answers), but without pipes: the count stops there.
    const fs::path b = root.Root() / "b";
    fs::create_directory(b);
    // Sets the exact mode instead of relying on the umask. A group or others write bit left by it
    // would make the library pass over the directory, and b would take no index.
    fs::permissions(b, fs::perms::owner_all);
    fs::copy_file(a.DevicePath() / "id", b / "id");
    // The hard link leads to the socket on which emulator a listens, so a connection to b's
    // control channel is answered although b has no program of its own.
    fs::create_hard_link(a.DevicePath() / "control", b / "control");
    ForeignHold hold(root.Root() / "c");
    ASSERT_TRUE(hold.Take());
    CPrinterPort port;
    ASSERT_EQ(port.CountPrinters(), 1);
    const PortDiagnosis stopped = LastPortDiagnosis();
    // Shows that the count ended at b, index 1, for want of pipes. Had it gone on to c, the reason
    // would have been the other process's hold.
    ASSERT_NE(stopped.reason, PortReason::InUse) << stopped.text;

    const PrinterDirectory::Holds holds = PrinterDirectory::HeldPrinters();
    // All three are looked at, c at index 2 included, although the count stopped at 1. Asking for
    // holds must not depend on how far a count came.
    EXPECT_EQ(holds.attached, 3u);
    EXPECT_EQ(holds.held, (std::vector<std::string>{"virtual:c"}));
    EXPECT_EQ(LastPortDiagnosis().reason, stopped.reason);
    EXPECT_EQ(LastPortDiagnosis().text, stopped.text);
    EXPECT_EQ(usbLibrary.velqportDeviceInUse(3), 0u) << "no device at that index";

    ASSERT_TRUE(port.Open());
    EXPECT_EQ(PrinterDirectory::FirstId(), "virtual:a") << "the printer the open reached";
    EXPECT_EQ(usbLibrary.velqportDeviceInUse(0), 0u) << "held by this process, not another";
    ASSERT_TRUE(PrinterDirectory::Select("virtual:c"));
    // Choosing c makes it the first printer even though another process holds it. The choice goes
    // by identifier and does not ask whether an open would succeed.
    EXPECT_EQ(PrinterDirectory::FirstId(), "virtual:c");
    EXPECT_EQ(PrinterDirectory::HeldPrinters().attached, 1u) << "the choice stands";
}

TEST_F(LibraryAdditions, ChosenPrinterIsDeviceZeroUntilTheChoiceIsLifted) {
    Start("a", {"--holds", "0=DEVICE_A"});
    Start("b", {"--holds", "0=DEVICE_B"});
    CPrinterPort port;
    ASSERT_TRUE(PrinterDirectory::Select("virtual:b"));
    EXPECT_EQ(port.CountPrinters(), 1);
    EXPECT_EQ(FirstVersionOfDevice0(), "DEVICE_B");
    EXPECT_EQ(PrinterDirectory::AttachedIds(), (std::vector<std::string>{"virtual:a", "virtual:b"}))
        << "listing sees every printer, whichever is chosen";
    EXPECT_EQ(port.CountPrinters(), 1) << "and the choice stands after it";

    // Each of these breaks the form: an empty or hidden name, a slash, no known prefix, a missing
    // port, bus 0, or a dangling dot or colon. A well-formed name that is merely absent would be
    // accepted.
    for (const char* malformed : {"virtual:", "virtual:.hidden", "virtual:a/b", "b", "usb:1",
                                  "usb:0-1", "usb:1-2.", "usb:1-2:", "serial:1"}) {
        EXPECT_FALSE(PrinterDirectory::Select(malformed)) << malformed;
    }
    EXPECT_EQ(FirstVersionOfDevice0(), "DEVICE_B") << "a refused identifier changes nothing";

    ASSERT_TRUE(PrinterDirectory::Select(""));
    EXPECT_EQ(port.CountPrinters(), 2);
    EXPECT_EQ(FirstVersionOfDevice0(), "DEVICE_A");
}

TEST_F(LibraryAdditions, TextsAreCutToTheBufferAndTellTheirWholeLength) {
    Start("printer");
    // The optional calls are used directly here, without the port that would normally set the
    // vendor and product first. Until both are set, no device matches and index 0 would have no
    // identifier.
    ASSERT_NE(usbLibrary.setVenderID(LUT_PRINTER_VENDOR_ID), 0u);
    const std::uint16_t product = LUT_PRINTER_PRODUCT_ID;
    usbLibrary.setProductID(&product, 1);
    const std::string whole = "virtual:printer";
    // With no buffer the call only reports the length, 15 for "virtual:printer", so a caller can
    // ask first and then allocate.
    EXPECT_EQ(usbLibrary.velqportDeviceId(0, nullptr, 0), whole.size());
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    // Five bytes hold four characters and the closing zero, which gives "virt". The result is
    // still 15, and a result not below the buffer's size tells the caller that the text was cut.
    EXPECT_EQ(usbLibrary.velqportDeviceId(0, small, sizeof(small)), whole.size());
    EXPECT_STREQ(small, "virt");
    char none[4] = {'x', 'x', 'x', 'x'};
    // An index without a device gives length 0 and still writes an empty string, so the buffer
    // does not keep its old x characters.
    EXPECT_EQ(usbLibrary.velqportDeviceId(1, none, sizeof(none)), 0u);
    EXPECT_STREQ(none, "");

    // Only the channel name is wrong, as the printer is attached. That falls under none of the
    // specific reasons and is reported as Other, with a text.
    EXPECT_EQ(usbLibrary.usbOpenBulk("PIPE02", 0), INVALID_HANDLE_VALUE);
    std::uint32_t kind = 0;
    const std::uint32_t length = usbLibrary.velqportLastReason(&kind, nullptr, 0);
    EXPECT_EQ(kind, static_cast<std::uint32_t>(PortReason::Other));
    EXPECT_GT(length, 0u);
    EXPECT_EQ(LastPortDiagnosis().text.size(), length);
}

}  // namespace
