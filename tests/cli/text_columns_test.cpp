/*
 * Checks how rows of cells, even of unequal length, become lines with aligned columns.
 */
#include "cli/text_columns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TextColumns, PadsEachColumnToItsWidestCellAndLeavesTheLastCellAsItIs) {
    const std::vector<std::string> lines = AlignColumns({
        {"virtual:older", "virtual", "opened, ready"},
        {"usb:1-4.2:KV0042", "usb", "not opened: in use"},
        {"short"},
    });
    // The widest first cell has 16 characters and two spaces follow it, so the 13 of
    // "virtual:older" get five.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "virtual:older     virtual  opened, ready",
                         "usb:1-4.2:KV0042  usb      not opened: in use",
                         "short",
                     }));
    EXPECT_TRUE(AlignColumns({}).empty());
}

}  // namespace
