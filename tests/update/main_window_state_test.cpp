// The update state of the main window once the window has been built.
#include <gtest/gtest.h>

#include "ui/lut_update_dlg.h"

// Creating the window fills its version table and shows the first expected name, while the before
// version and the image stay empty. transferBudget is still 0 although the table's limit already
// reads 180.
TEST(MainWindowUpdateState, OpensWithTheFirstExpectedNameAndNoImage) {
    CLutUpdateDlg window;
    ASSERT_TRUE(window.Create(nullptr));
    EXPECT_EQ(window.GetDlgItemTextA(1021), "SLTA7180");
    EXPECT_EQ(window.afterVersion, "SLTA7180");
    EXPECT_EQ(window.GetDlgItemTextA(1020), "");
    EXPECT_EQ(window.beforeVersion, "");
    EXPECT_EQ(window.transferBudget, 0u);
    EXPECT_EQ(window.lutImage, nullptr);
    EXPECT_EQ(window.lutImageSize, 0u);
    EXPECT_EQ(window.versionTable.statusWaitSec, 20);
    EXPECT_EQ(window.versionTable.transferBudgetSec, 180);
}

// Construction alone leaves the table unfilled, so the limit reads 0 until Create has run.
TEST(MainWindowUpdateState, IsEmptyBeforeTheWindowIsBuilt) {
    const CLutUpdateDlg window;
    EXPECT_EQ(window.afterVersion, "");
    EXPECT_EQ(window.beforeVersion, "");
    EXPECT_EQ(window.versionTable.transferBudgetSec, 0);
    EXPECT_EQ(window.lutImage, nullptr);
}
