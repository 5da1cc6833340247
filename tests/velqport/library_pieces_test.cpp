// The device library's pure pieces: the id file, the device root, the order of devices, the
// trust test and the matching of identifiers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/text/printer_identifier.h"
#include "tests/support/emulated_printer.h"
#include "tests/support/named_rows.h"
#include "velqport/backend_order.h"
#include "velqport/device_absence.h"
#include "velqport/device_selection.h"
#include "velqport/virtual/device_root.h"
#include "velqport/virtual/id_file.h"

using velqport::DeviceId;

namespace {

using named_rows::PrintTo;

// ---- the id file ----

struct IdCase {
    // A row pairs the exact bytes of an id file with the pair of numbers expected from it. An
    // expected value of nullopt means that the content must be refused.
    const char* name;
    std::string content;
    std::optional<DeviceId> expected;
};

class ParseDeviceIdTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(ParseDeviceIdTest, TakesOnlyOneWellFormedLine) {
    EXPECT_EQ(velqport::ParseDeviceId(GetParam().content), GetParam().expected);
}

// The accepted form is ten bytes: four lower-case hex digits, a colon, four more and a line feed.
// Several refused rows are also ten bytes long, such as "0x3a:7300", "+a7c:7300" and " a7c:7300"
// with their line feeds, so a length check followed by a lenient number parser would not pass. In
// the row with a zero byte the explicit length 10 keeps the constructor from stopping at that
// byte, and the octal escape ends after three digits, so an ordinary 0 follows it.
INSTANTIATE_TEST_SUITE_P(
    Rows, ParseDeviceIdTest,
    ::testing::Values(IdCase{"Printer", "3a7c:7300\n", DeviceId{0x3A7C, 0x7300}},
                      IdCase{"Extremes", "0000:ffff\n", DeviceId{0x0000, 0xFFFF}},
                      IdCase{"AllDigits", "0189:abef\n", DeviceId{0x0189, 0xABEF}},
                      IdCase{"UpperCase", "3A7C:7300\n", std::nullopt},
                      IdCase{"NoLineFeed", "3a7c:7300", std::nullopt},
                      IdCase{"CarriageReturn", "3a7c:7300\r\n", std::nullopt},
                      IdCase{"SecondLine", "3a7c:7300\n3a7c:7301\n", std::nullopt},
                      IdCase{"TrailingSpace", "3a7c:7300 \n", std::nullopt},
                      IdCase{"LeadingSpace", " a7c:7300\n", std::nullopt},
                      IdCase{"ThreeDigits", "a7c:7300\n", std::nullopt},
                      IdCase{"FiveDigits", "3a7c0:7300\n", std::nullopt},
                      IdCase{"HexPrefix", "0x3a:7300\n", std::nullopt},
                      IdCase{"NotHex", "3a7g:7300\n", std::nullopt},
                      IdCase{"OtherSeparator", "3a7c-7300\n", std::nullopt},
                      IdCase{"SignInside", "+a7c:7300\n", std::nullopt},
                      IdCase{"NulInside", std::string("3a7c:73\0000\n", 10), std::nullopt},
                      IdCase{"Empty", "", std::nullopt}),
    named_rows::RowName{});

// Tests the reading of the id from a real directory, where the file may be missing or something
// other than a regular file.
class ReadDeviceIdTest : public ::testing::Test {
  protected:
    void SetUp() override {
        device = root.Root() / "device";
        fs::create_directory(device);
    }
    // Passes an open directory instead of a path, as ReadDeviceId takes a descriptor. The
    // descriptor lives in a local object that outlasts the call.
    std::optional<DeviceId> Read() const {
        const FileDescriptor directory(open(device.c_str(), O_RDONLY | O_DIRECTORY));
        return velqport::ReadDeviceId(directory.Get());
    }

    TestDeviceRoot root;
    fs::path device;
};

TEST_F(ReadDeviceIdTest, ReadsTheFile) {
    std::ofstream(device / "id") << "3a7c:7300\n";
    EXPECT_EQ(Read(), (DeviceId{0x3A7C, 0x7300}));
}

TEST_F(ReadDeviceIdTest, MissingFileMatchesNothing) {
    EXPECT_EQ(Read(), std::nullopt);
}

TEST_F(ReadDeviceIdTest, DirectoryInPlaceOfTheFileMatchesNothing) {
    // A directory can be opened for reading, so a successful open alone does not show that there
    // is an id to read.
    fs::create_directory(device / "id");
    EXPECT_EQ(Read(), std::nullopt);
}

TEST_F(ReadDeviceIdTest, FifoInPlaceOfTheFileNeitherBlocksNorMatches) {
    // Opening a FIFO for reading normally waits for a writer, and none comes here. A reader that
    // opened it in the plain way would hang this test instead of failing it.
    ASSERT_EQ(mkfifo((device / "id").c_str(), 0600), 0);
    EXPECT_EQ(Read(), std::nullopt);
}

TEST_F(ReadDeviceIdTest, LongerFileMatchesNothing) {
    // The first ten bytes are a valid id. The extra 4096 must still spoil it, so a reader may not
    // stop after the part it needs and ignore the rest.
    std::ofstream(device / "id") << "3a7c:7300\n" << std::string(4096, 'x');
    EXPECT_EQ(Read(), std::nullopt);
}

// ---- the device root ----

struct RootCase {
    // A null pointer stands for a variable that is not set, as getenv would return it, and an
    // empty string for one that is set to nothing. Both must fall through to the next candidate.
    const char* name;
    const char* deviceDir;
    const char* runtimeDir;
    std::string expected;
};

class ChooseDeviceRootTest : public ::testing::TestWithParam<RootCase> {};

TEST_P(ChooseDeviceRootTest, FirstThatApplies) {
    const RootCase& row = GetParam();
    // The user id 1234 appears only in the last fallback, /tmp/velqport-1234, where it keeps the
    // roots of different users apart. The device directory is taken as it is, while the runtime
    // directory gets /velqport appended.
    EXPECT_EQ(velqport::ChooseDeviceRoot(row.deviceDir, row.runtimeDir, 1234), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ChooseDeviceRootTest,
    ::testing::Values(RootCase{"DeviceDirFirst", "/d", "/run/user/1234", "/d"},
                      RootCase{"EmptyDeviceDirDoesNotCount", "", "/run/user/1234",
                               "/run/user/1234/velqport"},
                      RootCase{"RuntimeDir", nullptr, "/run/user/1234", "/run/user/1234/velqport"},
                      RootCase{"EmptyRuntimeDirDoesNotCount", nullptr, "", "/tmp/velqport-1234"},
                      RootCase{"NeitherSet", nullptr, nullptr, "/tmp/velqport-1234"}),
    named_rows::RowName{});

TEST(OrderDeviceNames, AscendingByteOrderWithoutHiddenNames) {
    // Names are compared byte by byte: "a10" comes before "a9" because 1 sorts below 9, with no
    // regard to the number they spell. The byte 0xc3 must be compared as unsigned, or it would be
    // negative and sort first. The leading dot removes ".", ".." and ".hidden" by one rule.
    const std::vector<std::string> entries = {"b",        ".hidden", "a9", "a10", "B",
                                              "\xc3\xa9", "z",       ".",  "..",  "a"};
    // Upper case before lower, "a10" before "a9", and a byte above 0x7f after every ASCII name.
    EXPECT_EQ(velqport::OrderDeviceNames(entries),
              (std::vector<std::string>{"B", "a", "a10", "a9", "b", "z", "\xc3\xa9"}));
}

// The owner is compared with user 1000, who does the asking in each row. Mode includes the file
// type bits, because the type is part of the decision.
struct PrivateCase {
    const char* name;
    mode_t mode;
    uid_t owner;
    bool expected;
};

class IsPrivateDirectoryTest : public ::testing::TestWithParam<PrivateCase> {};

TEST_P(IsPrivateDirectoryTest, OwnDirectoryNobodyElseCanWrite) {
    // Only mode and owner are filled in and the rest stays zero, so the answer can depend on
    // nothing else. No real directory is needed, and the rows with foreign owners run without
    // root.
    struct stat status {};
    status.st_mode = GetParam().mode;
    status.st_uid = GetParam().owner;
    EXPECT_EQ(velqport::IsPrivateDirectory(status, 1000), GetParam().expected);
}

// Only write access by others matters: 0755 passes although everyone can read it, while 0770 and
// 0702 fail on the group and others write bits. Root gets no exception, so owner 0 is refused for
// user 1000 like any other.
INSTANTIATE_TEST_SUITE_P(
    Rows, IsPrivateDirectoryTest,
    ::testing::Values(PrivateCase{"Private", S_IFDIR | 0700, 1000, true},
                      PrivateCase{"ReadableByAll", S_IFDIR | 0755, 1000, true},
                      PrivateCase{"GroupWritable", S_IFDIR | 0770, 1000, false},
                      PrivateCase{"OthersWritable", S_IFDIR | 0707, 1000, false},
                      PrivateCase{"OthersWriteOnly", S_IFDIR | 0702, 1000, false},
                      PrivateCase{"AnotherUser", S_IFDIR | 0700, 1001, false},
                      PrivateCase{"RootIsAnotherUser", S_IFDIR | 0700, 0, false},
                      PrivateCase{"NotADirectory", S_IFREG | 0600, 1000, false}),
    named_rows::RowName{});

// ---- matching ----

TEST(DeviceSelection, NothingMatchesBeforeAVendorIsAccepted) {
    velqport::DeviceSelection selection;
    const std::uint16_t product = 0x7300;
    // The products are set without a vendor, an order the library's callers could use. The list
    // alone must not make anything match.
    selection.SetProducts(&product, 1);
    EXPECT_FALSE(selection.Matches({0x3A7C, 0x7300}));
    // Vendor 0 is refused, and the following check makes sure that it is not stored either.
    // Otherwise a device that gives 0000 as its vendor would match.
    EXPECT_FALSE(selection.AcceptVendor(0x0000));
    EXPECT_FALSE(selection.Matches({0x0000, 0x7300}));
}

TEST(DeviceSelection, VendorAndOneOfTheListedProducts) {
    velqport::DeviceSelection selection;
    ASSERT_TRUE(selection.AcceptVendor(0x3A7C));
    const std::uint16_t products[] = {0x7300, 0x0001};
    selection.SetProducts(products, 2);
    // The vendor must be equal and the product must be in the list. The two misses each differ
    // from a listed pair by one in a single number, 0x7301 and 0x3A7D.
    EXPECT_TRUE(selection.Matches({0x3A7C, 0x7300}));
    EXPECT_TRUE(selection.Matches({0x3A7C, 0x0001}));
    EXPECT_FALSE(selection.Matches({0x3A7C, 0x7301}));
    EXPECT_FALSE(selection.Matches({0x3A7D, 0x7300}));
}

TEST(DeviceSelection, RefusedVendorMatchesNothingUntilOneIsAccepted) {
    velqport::DeviceSelection selection;
    ASSERT_TRUE(selection.AcceptVendor(0x3A7C));
    const std::uint16_t product = 0x7300;
    selection.SetProducts(&product, 1);
    for (const std::uint16_t refused : {0x0000, 0xFFFF}) {
        // A refusal also drops the vendor accepted before, so a caller that ignores the result
        // cannot go on with the old one.
        EXPECT_FALSE(selection.AcceptVendor(refused));
        EXPECT_FALSE(selection.Matches({0x3A7C, 0x7300}));
        EXPECT_FALSE(selection.Matches({refused, 0x7300}));
        // Accepting the vendor again is enough to match, with no new call to SetProducts. The
        // refusal cleared the vendor but kept the product list.
        ASSERT_TRUE(selection.AcceptVendor(0x3A7C));
        EXPECT_TRUE(selection.Matches({0x3A7C, 0x7300}));
    }
}

TEST(DeviceSelection, NewProductListReplacesTheOldOne) {
    velqport::DeviceSelection selection;
    ASSERT_TRUE(selection.AcceptVendor(0x3A7C));
    const std::uint16_t first = 0x7300;
    const std::uint16_t second = 0x7400;
    selection.SetProducts(&first, 1);
    selection.SetProducts(&second, 1);
    EXPECT_FALSE(selection.Matches({0x3A7C, 0x7300}));
    EXPECT_TRUE(selection.Matches({0x3A7C, 0x7400}));
    // A null list clears the products whatever count comes with it. The count of 5 must not lead
    // to a read through the null pointer.
    selection.SetProducts(nullptr, 5);
    EXPECT_FALSE(selection.Matches({0x3A7C, 0x7400}));
}

// ---- the backends in use ----

TEST(ChooseBackends, BothByDefaultOneWhenNamedNoneWhenMisspelt) {
    using velqport::BackendChoice;
    // An unset and an empty variable both mean the default. Any other value has to match exactly,
    // so different case, a leading space or a list of two gives no backend at all instead of
    // quietly falling back to the default.
    EXPECT_EQ(velqport::ChooseBackends(nullptr), BackendChoice::UsbThenVirtual);
    EXPECT_EQ(velqport::ChooseBackends(""), BackendChoice::UsbThenVirtual);
    EXPECT_EQ(velqport::ChooseBackends("usb"), BackendChoice::UsbOnly);
    EXPECT_EQ(velqport::ChooseBackends("virtual"), BackendChoice::VirtualOnly);
    for (const char* other : {"USB", "virt", "usb,virtual", " usb", "none"}) {
        EXPECT_EQ(velqport::ChooseBackends(other), BackendChoice::None) << other;
    }
}

// Two backends with a fixed number of devices each, and a record of who was asked.
std::uint32_t usbDevices = 0;
std::uint32_t virtualDevices = 0;
// Reads the global at the time of the call, so a test can change the number of devices after the
// list of backends has been built.
std::uint32_t CountUsb(const velqport::DeviceSelection&) {
    return usbDevices;
}
std::uint32_t CountVirtual(const velqport::DeviceSelection&) {
    return virtualDevices;
}
// The remaining entries only fill the table with something callable. Locating a device needs
// nothing but the counts, so a failed open and an empty identifier do no harm here.
HANDLE NoChannel(const velqport::DeviceSelection&, std::uint32_t, velqport::Channel,
                 velqport::Failure&) {
    return INVALID_HANDLE_VALUE;
}
std::string NoIdentifier(const velqport::DeviceSelection&, std::uint32_t) {
    return {};
}
void NoSeries() {}
// The entries are given by position, so their order must follow the order of the fields in
// Backend. The two tables differ only in their count, and the test tells them apart by address.
const velqport::Backend kFakeUsb = {CountUsb, NoChannel, NoIdentifier, NoSeries};
const velqport::Backend kFakeVirtual = {CountVirtual, NoChannel, NoIdentifier, NoSeries};

TEST(LocateDevice, UsbPrintersFirstThenVirtualDevices) {
    usbDevices = 2;
    virtualDevices = 1;
    const auto both =
        velqport::BackendsInOrder(velqport::BackendChoice::UsbThenVirtual, kFakeUsb, kFakeVirtual);
    const velqport::DeviceSelection selection;
    // Maps an index over all printers to the backend that should have it and the index inside that
    // backend.
    struct Row {
        std::uint32_t index;
        const velqport::Backend* backend;
        std::uint32_t inBackend;
    };
    // With two USB printers, index 2 becomes 2 - 2 = 0 of the virtual backend. Index 3 becomes 1
    // there although it has just one device: the last backend receives whatever is left over, so a
    // place is no proof that a device exists.
    for (const Row& row : {Row{0, &kFakeUsb, 0}, Row{1, &kFakeUsb, 1}, Row{2, &kFakeVirtual, 0},
                           Row{3, &kFakeVirtual, 1}}) {
        const auto place = velqport::LocateDevice(both, selection, row.index);
        ASSERT_TRUE(place) << row.index;
        EXPECT_EQ(place->backend, row.backend) << row.index;
        EXPECT_EQ(place->index, row.inBackend) << row.index;
    }
    // The list made above is kept and only the count changes. Index 0 moves to the virtual backend
    // at once, so counts are taken anew for each lookup and not stored in the list.
    usbDevices = 0;
    const auto first = velqport::LocateDevice(both, selection, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->backend, &kFakeVirtual) << "no USB printer: device 0 is virtual";

    const auto usbOnly =
        velqport::BackendsInOrder(velqport::BackendChoice::UsbOnly, kFakeUsb, kFakeVirtual);
    ASSERT_EQ(usbOnly.size(), 1u);
    EXPECT_EQ(usbOnly.front(), &kFakeUsb);
    // With no backend in use the list is empty, and this is the case in which even index 0 gets no
    // place.
    EXPECT_FALSE(velqport::LocateDevice(
        velqport::BackendsInOrder(velqport::BackendChoice::None, kFakeUsb, kFakeVirtual), selection,
        0));
}

}  // namespace

namespace {

// ---- device identifiers ----

TEST(DeviceIdentifier, WellFormedNamesReadBackAsTheyAreWritten) {
    // Covers the upper limits that are accepted, bus 255 and seven ports in a chain. Only the
    // first colon after the ports starts the serial number, so a serial may contain colons itself.
    for (const char* text : {"usb:1-4", "usb:1-4.2", "usb:255-1.2.3.4.5.6.7", "usb:3-2:A1234",
                             "usb:3-2:serial:with:colons", "virtual:hlr7300-1234", "virtual:a"}) {
        const auto name = ParseIdentifier(text);
        ASSERT_TRUE(name) << text;
        EXPECT_EQ(Identifier(*name), text);
    }
    const auto usb = ParseIdentifier("usb:1-4.2:X9");
    ASSERT_TRUE(usb);
    EXPECT_EQ(usb->position.bus, 1);
    // The first number is the bus, and the ports follow in the order written, from 4 down to 2.
    // The X9 after the colon is the serial and no part of the position.
    EXPECT_EQ(usb->position.ports, (std::vector<std::uint8_t>{4, 2}));
    EXPECT_EQ(usb->serial, "X9");
}

// Names that differ give identifiers that differ, each valid UTF-8, and each reads back as
// the bytes of its name.
TEST(DeviceIdentifier, EscapesWhatIsNotValidUtf8AndTheBackslash) {
    struct Case {
        std::string directory;
        std::string identifier;
    };
    // The first and third rows look alike but are different names: one ends in the single byte ff,
    // the other in the four characters of its escape. Doubling a real backslash keeps their
    // identifiers apart. The bytes ef bf bd are valid UTF-8 and stay as they are, so they cannot
    // be confused with a bad byte either.
    const Case cases[] = {
        {"x\xff", "virtual:x\\xff"},
        {"x\xfe", "virtual:x\\xfe"},
        {"x\\xff", "virtual:x\\\\xff"},
        {"x\xef\xbf\xbd", "virtual:x\xef\xbf\xbd"},
        {"\xe2\x80\xae-rlo", "virtual:\xe2\x80\xae-rlo"},
        // A sequence cut short, an overlong form, a surrogate, past U+10FFFF.
        {"a\xe2\x80", "virtual:a\\xe2\\x80"},
        {"\xc0\xaf", "virtual:\\xc0\\xaf"},
        {"\xed\xa0\x80", "virtual:\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", "virtual:\\xf4\\x90\\x80\\x80"},
        {"\xf0\x9f\x96\xa8", "virtual:\xf0\x9f\x96\xa8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VirtualIdentifier(c.directory), c.identifier);
        // Parsing has to undo the escaping exactly, because the directory on disk is found by its
        // raw bytes.
        const auto name = ParseIdentifier(c.identifier);
        ASSERT_TRUE(name) << c.identifier;
        EXPECT_EQ(name->directory, c.directory) << c.identifier;
    }
    // Escapes of any byte are read, in either case of hexadecimal digits, so that a name shown
    // with its non-ASCII bytes escaped names the same device.
    const auto spelled = ParseIdentifier("virtual:x\\xEF\\xbf\\xBD");
    ASSERT_TRUE(spelled);
    // The three escapes give ef bf bd. Those bytes would be written back unescaped, so several
    // spellings can be read for one name while only one is written.
    EXPECT_EQ(spelled->directory, "x\xef\xbf\xbd");
    const auto serial = ParseIdentifier("usb:1-4:K\\\\9\\x80");
    ASSERT_TRUE(serial);
    // The doubled backslash gives one and the last escape gives the byte 80, so the serial has
    // four bytes. Serial numbers follow the same escape rules as directory names.
    EXPECT_EQ(serial->serial, "K\\9\x80");
    EXPECT_EQ(UsbIdentifier(serial->position, serial->serial), "usb:1-4:K\\\\9\\x80");
}

// Both backends explain an index with no device in these words.
TEST(NoDeviceAt, NamesTheChosenPrinterOrWhatWasLookedFor) {
    // A null choice stands for a selection without a chosen printer. The last two arguments of
    // NoDeviceAt, the kind of printer and the place, are the same for all rows.
    struct Case {
        const char* chosen;
        std::uint32_t index;
        VelqportReason kind;
        const char* text;
    };
    const Case cases[] = {
        {"usb:1-4.2:X9", 0, VELQPORT_REASON_NOT_SELECTED,
         "the chosen printer usb:1-4.2:X9 is not attached"},
        {"virtual:hlr7300-1", 0, VELQPORT_REASON_NOT_SELECTED,
         "the chosen printer virtual:hlr7300-1 is not attached"},
        {"usb:1-4", 1, VELQPORT_REASON_NO_DEVICE, "only the chosen printer usb:1-4 is counted"},
        {nullptr, 0, VELQPORT_REASON_NO_DEVICE, "no USB printer of the model is attached at /r"},
        {nullptr, 2, VELQPORT_REASON_NO_DEVICE, "no USB printer of the model at index 2"},
    };
    for (const Case& c : cases) {
        velqport::DeviceSelection selection;
        if (c.chosen != nullptr) {
            selection.Choose(ParseIdentifier(c.chosen));
        }
        // With a printer chosen, index 0 means that it is not attached, while any higher index
        // lies past the single device that counts. Without a choice, index 0 says where the search
        // took place, and index 2 leaves the place out, because there the index is what explains
        // the failure.
        const velqport::Failure failure =
            velqport::NoDeviceAt(selection, c.index, "USB printer", " at /r");
        EXPECT_EQ(failure.kind, c.kind) << c.text;
        EXPECT_EQ(failure.text, c.text);
    }
}

TEST(DeviceIdentifier, MalformedNamesAreRefused) {
    // Forms such as bus 01 are refused because they would not be written back the same way, and
    // eight ports are one more than the limit. The rules for a directory name hold after decoding:
    // the escape 2e gives a leading dot and 2f gives a slash, so neither can be smuggled in by
    // escaping. A backslash must start a complete escape, so a cut one or an unknown letter is
    // refused.
    for (const char* text : {"",
                             "usb:",
                             "usb:1",
                             "usb:1-",
                             "usb:0-1",
                             "usb:1-0",
                             "usb:01-1",
                             "usb:256-1",
                             "usb:1-256",
                             "usb:1-2.",
                             "usb:1-.2",
                             "usb:1-2:",
                             "usb:1-2x",
                             "usb:1-1.2.3.4.5.6.7.8",
                             "USB:1-2",
                             "virtual:",
                             "virtual:.hidden",
                             "virtual:a/b",
                             "virtual:..",
                             "virtual:a\\",
                             "virtual:a\\x4",
                             "virtual:a\\x4g",
                             "virtual:a\\n",
                             "virtual:\\x2e",
                             "virtual:a\\x2fb",
                             "usb:1-2:a\\q",
                             "serial:1",
                             "hlr7300"}) {
        EXPECT_FALSE(ParseIdentifier(text)) << text;
    }
    // A file name on Linux has at most 255 bytes, so 256 cannot name a directory.
    EXPECT_FALSE(ParseIdentifier(std::string("virtual:") + std::string(256, 'a')));
}

}  // namespace
