/*
 * Runs ParseX11Display over a table of display names, one test per row. A row says whether the
 * name is accepted and, if so, which host, number, screen and local socket path must come out.
 * Refused rows end after the first check, so the zeros and empty hosts in them are never compared.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/system/display_name.h"
#include "tests/support/named_rows.h"

namespace {

using named_rows::PrintTo;

struct DisplayRow {
    const char* name;
    const char* display;
    bool parsed;
    const char* host;
    unsigned long number;
    unsigned long screen;
    // Null means the display must not count as local, as for a named remote host; the path is then
    // not asked for.
    const char* socket;  // for a local display
};

class X11DisplayNames : public ::testing::TestWithParam<DisplayRow> {};

TEST_P(X11DisplayNames, AreTakenApartOrRefused) {
    const DisplayRow& row = GetParam();
    const std::optional<X11Display> display = ParseX11Display(row.display);
    // This has to be an ASSERT: on a mismatch it leaves the test before an empty optional could be
    // dereferenced below.
    ASSERT_EQ(display.has_value(), row.parsed);
    if (!display) {
        return;
    }
    EXPECT_EQ(display->host, row.host);
    EXPECT_EQ(display->number, row.number);
    EXPECT_EQ(display->screen, row.screen);
    EXPECT_EQ(display->Local(), row.socket != nullptr);
    if (row.socket != nullptr) {
        EXPECT_EQ(display->LocalSocket(), row.socket);
    }
}

// The number is limited by its digits: nine are accepted, while the ten of 1234567890 are refused.
// Leading zeros vanish, so ":007" gives number 7 and socket X7.
INSTANTIATE_TEST_SUITE_P(
    Rows, X11DisplayNames,
    ::testing::Values(
        DisplayRow{"Plain", ":0", true, "", 0, 0, "/tmp/.X11-unix/X0"},
        DisplayRow{"WithScreen", ":12.1", true, "", 12, 1, "/tmp/.X11-unix/X12"},
        DisplayRow{"UnixHost", "unix:3", true, "unix", 3, 0, "/tmp/.X11-unix/X3"},
        DisplayRow{"LeadingZeros", ":007", true, "", 7, 0, "/tmp/.X11-unix/X7"},
        DisplayRow{"NineDigits", ":999999999", true, "", 999999999, 0, "/tmp/.X11-unix/X999999999"},
        DisplayRow{"OtherHost", "remote.example:10.2", true, "remote.example", 10, 2, nullptr},
        DisplayRow{"Empty", "", false, "", 0, 0, nullptr},
        DisplayRow{"ColonAlone", ":", false, "", 0, 0, nullptr},
        DisplayRow{"NoColon", "localhost", false, "", 0, 0, nullptr},
        DisplayRow{"TenDigits", ":1234567890", false, "", 0, 0, nullptr},
        DisplayRow{"EmptyScreen", ":0.", false, "", 0, 0, nullptr},
        DisplayRow{"LetterScreen", ":0.x", false, "", 0, 0, nullptr},
        DisplayRow{"Sign", ":+1", false, "", 0, 0, nullptr},
        DisplayRow{"PathInTheNumber", ":x/../../etc", false, "", 0, 0, nullptr}),
    named_rows::RowName{});

}  // namespace
