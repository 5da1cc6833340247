// What the tool makes of the device library's optional additions: the reason of the last
// failed open as one line with advice, and a library that lacks the additions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/scripted_usb.h"
#include "usb/port_diagnosis.h"
#include "usb/printer_directory.h"
#include "usb/usb_library.h"

namespace {

// The reason a fake library gives, in the library's convention.
std::uint32_t fakeKind = 0;
// FakeLastReason takes no context argument, so its answer has to come from globals, which Give
// fills.
std::string fakeText;

// Returns the full length of the text even when the copy was cut, so a caller can tell that its
// buffer was too small. With a text of 612 characters and a size of 256, it copies 255, adds the
// terminator and still returns 612.
std::uint32_t FakeLastReason(std::uint32_t* reason, char* text, std::uint32_t size) {
    if (reason != nullptr) {
        *reason = fakeKind;
    }
    // A size of 0 must be kept out here: size - 1 is unsigned and would wrap to a huge limit.
    if (text != nullptr && size > 0) {
        const std::size_t copied = std::min<std::size_t>(fakeText.size(), size - 1);
        std::memcpy(text, fakeText.data(), copied);
        text[copied] = '\0';
    }
    return static_cast<std::uint32_t>(fakeText.size());
}

class PortDiagnosisTest : public ::testing::Test {
  protected:
    // The globals keep their values after a test ends. A test that never calls Give is therefore
    // without a reason because the entry is null, not because the text is empty.
    void Give(std::uint32_t kind, std::string text) {
        fakeKind = kind;
        fakeText = std::move(text);
        usbLibrary.velqportLastReason = &FakeLastReason;
    }

    // Declared before the ScopedUsbLibrary that refers to it, so it is also destroyed after it.
    ScriptedUsb usb;
    // Without the additions, until a test gives the library its reason.
    ScopedUsbLibrary installed{usb};
};

// Absent additions are an ordinary state: each question gets an empty or false answer, and even
// Select with an identifier returns false without a call into the library.
TEST_F(PortDiagnosisTest, LibraryWithoutTheAdditionsGivesNoReasonAndNoIdentifiers) {
    const PortDiagnosis diagnosis = LastPortDiagnosis();
    EXPECT_EQ(diagnosis.reason, PortReason::None);
    EXPECT_EQ(diagnosis.text, "");
    EXPECT_EQ(DescribePortDiagnosis(diagnosis), "");
    EXPECT_FALSE(PrinterDirectory::Available());
    EXPECT_TRUE(PrinterDirectory::AttachedIds().empty());
    EXPECT_FALSE(PrinterDirectory::Select("virtual:a"));
    EXPECT_TRUE(usb.log.empty()) << "nothing was asked of the library";
}

// The text has 612 characters, so a reader with a short fixed buffer would lose its end. The
// newline and the tab each come back as one space.
TEST_F(PortDiagnosisTest, LongTextIsReadWholeAsOneLine) {
    const std::string longText = std::string(600, 'x') + "\nsecond\tline";
    Give(2, longText);
    const PortDiagnosis diagnosis = LastPortDiagnosis();
    EXPECT_EQ(diagnosis.reason, PortReason::AccessDenied);
    EXPECT_EQ(diagnosis.text, std::string(600, 'x') + " second line");
}

// A newer library may report kinds this tool has no name for; the number is folded into Other
// while the text is kept.
TEST_F(PortDiagnosisTest, KindTheToolDoesNotKnowIsOther) {
    Give(77, "something new");
    EXPECT_EQ(LastPortDiagnosis().reason, PortReason::Other);
    EXPECT_EQ(LastPortDiagnosis().text, "something new");
}

struct DescribeCase {
    PortReason reason;
    std::string text;
    // What the line must hold besides the text.
    std::vector<std::string> mentions;
};

TEST(DescribePortDiagnosis, LibraryTextThenWhatTheUserCanDo) {
    const std::vector<DescribeCase> rows = {
        {PortReason::NoDevice, "no printer of the model is attached", {"connect the printer"}},
        {PortReason::AccessDenied,
         "permission denied on /dev/bus/usb/001/004 (usb:1-4)",
         {"udev rule", "plugdev", "seat"}},
        {PortReason::InUse, "usb:1-4 is held by another program", {"in use by another update"}},
        {PortReason::KernelDriver, "a kernel driver holds usb:1-4", {"kernel driver"}},
        {PortReason::Unplugged, "usb:1-4 went away", {"cable"}},
        {PortReason::DeviceRoot,
         "the device root /x is refused: writable by others",
         {"VELQPORT_DEVICE_DIR"}},
        {PortReason::UnknownBackend, "VELQPORT_BACKEND=\"x\" names no backend", {"unset it"}},
        {PortReason::NotSelected, "the chosen printer usb:1-9 is not attached", {"identifier"}},
        {PortReason::Other, "cannot claim usb:1-4: LIBUSB_ERROR_IO", {}},
    };
    for (const DescribeCase& row : rows) {
        const std::string line = DescribePortDiagnosis({row.reason, row.text});
        // A search with rfind from position 0 can match only at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(line.rfind(row.text, 0), 0u) << line;
        // The Other row lists no mentions, so for it only the prefix and the single line are
        // checked.
        for (const std::string& part : row.mentions) {
            EXPECT_NE(line.find(part), std::string::npos) << line;
        }
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        // Without a text of the library's, the line still says what happened.
        EXPECT_GT(DescribePortDiagnosis({row.reason, ""}).size(), 2u)
            << static_cast<int>(row.reason);
    }
    // With reason None the text is ignored, so one left from an earlier failure is not shown.
    EXPECT_EQ(DescribePortDiagnosis({PortReason::None, "stale"}), "");
}

}  // namespace

namespace {

// Binds local UsbLibrary objects, so the usbLibrary that the other tests work through is not
// touched.
TEST(UsbLibraryBinding, AdditionsAreBoundWhereTheLibraryHasThemAndNullOtherwise) {
    UsbLibrary withoutAdditions;
    ASSERT_TRUE(withoutAdditions.Bind("fakevelqport_complete.dll"))
        << "a library of the five entry points alone binds as before";
    // Null is what marks an addition as missing, so each optional entry must be null after a Bind
    // that did not find it.
    EXPECT_EQ(withoutAdditions.velqportLastReason, nullptr);
    EXPECT_EQ(withoutAdditions.velqportDeviceId, nullptr);
    EXPECT_EQ(withoutAdditions.velqportSelectDevice, nullptr);
    EXPECT_EQ(withoutAdditions.velqportDeviceInUse, nullptr);

    UsbLibrary ours;
    ASSERT_TRUE(ours.Bind("Velqport.dll"));
    EXPECT_NE(ours.velqportLastReason, nullptr);
    EXPECT_NE(ours.velqportDeviceId, nullptr);
    EXPECT_NE(ours.velqportSelectDevice, nullptr);
    EXPECT_NE(ours.velqportDeviceInUse, nullptr);
}

}  // namespace
