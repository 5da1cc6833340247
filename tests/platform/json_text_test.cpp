// Text from outside as a JSON string: what stays as it is, what is escaped, what is replaced.
#include "platform/text/json_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/json_object.h"

namespace {

// One text and the exact JSON string expected for it, quotes included.
struct JsonTextCase {
    const char* name;
    // A std::string, not a C string, so that a text can hold a zero byte; such a row has to give
    // its length, as C0Controls does with 11.
    std::string text;
    std::string written;
};

// Malformed UTF-8 is replaced byte by byte: the two bytes of SequenceCutShort give two U+FFFD, the
// three of Surrogate give three. Some literals are split because a hex escape would otherwise
// swallow a following letter such as b or c as another digit.
const JsonTextCase kCases[] = {
    {"PlainAscii", "virtual:older", "\"virtual:older\""},
    {"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
    {"C0Controls", std::string("a\nb\tc\x1b[2J\0d", 11), "\"a\\u000ab\\u0009c\\u001b[2J\\u0000d\""},
    {"Delete", "a\x7f", "\"a\\u007f\""},
    {"C1ControlsAsUtf8",
     "a\xc2\x85"
     "b\xc2\x9f",
     "\"a\\u0085b\\u009f\""},
    {"ValidUtf8StaysAsItIs",
     "Dru\xc3\xbc"
     "cker \xe2\x82\xac \xf0\x9f\x96\xa8",
     "\"Dru\xc3\xbc"
     "cker \xe2\x82\xac \xf0\x9f\x96\xa8\""},
    {"BidirectionalOverridesAndIsolates", "a\xe2\x80\xaa\xe2\x80\xae\xe2\x81\xa6\xe2\x81\xa9z",
     "\"a\\u202a\\u202e\\u2066\\u2069z\""},
    {"NeighboursOfTheBidiRangesStay", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
     "\"\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\""},
    {"StrayContinuationByte", "a\x80z", "\"a\xef\xbf\xbdz\""},
    {"Latin1Byte", "\xff", "\"\xef\xbf\xbd\""},
    {"SequenceCutShort", "a\xe2\x80", "\"a\xef\xbf\xbd\xef\xbf\xbd\""},
    {"OverlongSlash", "\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
    {"Surrogate", "\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
    {"PastTheLastCodePoint", "\xf4\x90\x80\x80",
     "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
    {"Empty", "", "\"\""},
};

TEST(JsonText, WritesEachTextOneWay) {
    for (const JsonTextCase& row : kCases) {
        // The row's name is printed on failure, since all rows share one test and a mismatch does
        // not stop the loop.
        EXPECT_EQ(JsonString(row.text), row.written) << row.name;
    }
}

TEST(JsonText, AnObjectHasItsMembersInTheOrderOfTheirNames) {
    JsonObject inner;
    inner.Number("n", -3);
    JsonObject object;
    // "b" is added before "a" but must be written after it. Absent optionals are written as null,
    // not left out.
    object.Text("b", std::string_view("x\xe2\x80\xae"))
        .MaybeText("a", std::nullopt)
        .Bool("c", true)
        .Bool("d", std::optional<bool>{})
        .Array("e", {inner, inner})
        .Object("f", inner);
    EXPECT_EQ(object.Written(),
              "{\"a\":null,\"b\":\"x\\u202e\",\"c\":true,\"d\":null,\"e\":[{\"n\":-3},{\"n\":-3}],"
              "\"f\":{\"n\":-3}}");
    EXPECT_EQ(JsonObject().Written(), "{}");
}

}  // namespace
