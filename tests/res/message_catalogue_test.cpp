// The wording of every text the tool shows, typed here from the tool's message list, so
// that a slip in the catalogue shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/system/resources.h"
#include "res/resource_tables.h"
#include "tests/support/named_rows.h"

namespace {

using named_rows::PrintTo;

// One expected text; name labels the test case, and id is also what HoldsNoOtherEntries looks up.
struct TextRow {
    const char* name;
    UINT id;
    const char* text;
};

// One table serves both directions: ReadsExactly fails for a row whose text the catalogue lacks or
// words differently, and HoldsNoOtherEntries fails for an entry that has no row here. A new
// catalogue text therefore needs its row.
const TextRow kCatalogue[] = {
    {"AboutCommand", 101, "&About..."},
    {"ProgressTitle", 1000, "Upgrade"},
    {"NotConnected", 2000,
     "Printer is not connected.\nPlease check a cable connection, and turn the printer OFF and "
     "then ON.\nAnd please download again."},
    {"TwoOrMorePrinters", 2001,
     "Two or more printers are connected.\nPlease connect only one printer.\nAnd please download "
     "again."},
    {"Printing", 2002, "It is under printing.\nPlease end printing.\nAnd please download again."},
    {"PrinterError", 2003, "Printer Error.\nPlease remove an error.\nAnd please download again."},
    {"NoVersionInformation", 2004,
     "Failed Version Information!\nPlease turn the printer OFF and then ON.\nAnd please download "
     "again."},
    {"AlreadyNewest", 2005, "DATA in the printer is the newest version."},
    {"TimeOut", 2007,
     "Failed! Time out Error!\nPlease turn the printer OFF and then ON, and download again."},
    {"Failed", 2008, "Failed!\nPlease turn the printer OFF and then ON, and download again."},
    {"MenuShown", 2011, "Menu is displayed.\nPlease release the menu mode, and download again."},
    {"Success", 2024, "Success!\nThis DATA was downloaded properly on printer."},
    {"Updating", 2025, "Updating...\nDo not power off the printer."},
    {"UpdatedByAnotherProgram", 2026,
     "The printer is being updated by another program.\nDo not power off the printer.\nPlease "
     "wait, and download again."},
};

class CatalogueWording : public ::testing::TestWithParam<TextRow> {};

}  // namespace

TEST_P(CatalogueWording, ReadsExactly) {
    EXPECT_EQ(LoadCatalogueText(GetParam().id), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, CatalogueWording, ::testing::ValuesIn(kCatalogue),
                         named_rows::RowName{});

// The loop names each entry without a row. The size comparison catches what the loop lets through:
// a second entry under 2005 is listed, yet makes 15 entries against 14 rows.
TEST(Catalogue, HoldsNoOtherEntries) {
    for (const auto& entry : CatalogueTexts()) {
        const bool listed = std::any_of(std::begin(kCatalogue), std::end(kCatalogue),
                                        [&](const TextRow& row) { return row.id == entry.id; });
        EXPECT_TRUE(listed) << "entry " << entry.id;
    }
    EXPECT_EQ(CatalogueTexts().size(), std::size(kCatalogue));
}

TEST(Catalogue, MissingIdentifiersGiveAnEmptyText) {
    // The neighbours of used identifiers (100 and 102 around 101, 999 and 1001 around 1000), the
    // gaps from 2006 on, and both ends of the 16-bit range.
    std::vector<UINT> missing = {0, 100, 102, 999, 1001, 1999, 2006, 2009, 2010, 2027, 65535};
    // The twelve unused identifiers between 2011 and 2024.
    for (UINT id = 2012; id <= 2023; ++id) {
        missing.push_back(id);
    }
    for (UINT id : missing) {
        EXPECT_EQ(LoadCatalogueText(id), "") << "identifier " << id;
    }
}

// Text 2000 has three lines, hence two line feeds. A backslash would mean an escape kept as two
// characters, a carriage return a Windows line ending.
TEST(Catalogue, LineBreaksAreLineFeeds) {
    const std::string text = LoadCatalogueText(2000);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_EQ(text.find('\\'), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
}
