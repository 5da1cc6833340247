// The bar control on its own: the messages it takes, how it packs and clamps, and what
// the QProgressBar under it then shows.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>

#include "platform/window/progress_ctrl.h"
#include "tests/support/named_rows.h"

namespace {

using named_rows::PrintTo;

// The fixture joins a control to a real QProgressBar, so a test can send a message and then
// compare the control's own record with what the bar shows.
class ProgressControl : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(control.Attach(&bar)); }

    // The answer is the previous range in the same packing, so it can be compared with another
    // PackProgressRange value.
    LRESULT SetRange(int lower, int upper) {
        return control.SendMessage(PBM_SETRANGE, 0, PackProgressRange(lower, upper));
    }
    LRESULT SetPos(int pos) { return control.SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos), 0); }

    // Declared before the control, so the bar is destroyed after the control attached to it.
    QProgressBar bar;
    CProgressCtrl control;
};

}  // namespace

TEST(ProgressControlAttach, OnlyABarCanBeAttachedAndAnUnattachedControlIgnoresMessages) {
    CProgressCtrl control;
    EXPECT_EQ(control.SendMessage(PBM_SETPOS, 50, 0), 0);
    EXPECT_EQ(control.GetPos(), 0);
    QLabel label;
    EXPECT_FALSE(control.Attach(&label));
    EXPECT_FALSE(control.IsAttached());
    EXPECT_FALSE(control.Attach(nullptr));
}

TEST_F(ProgressControl, StartsWithTheWindowSystemsDefaults) {
    // Neither start value is a default, so the checks pass only if GetRange writes both.
    int lower = -1;
    int upper = -1;
    control.GetRange(lower, upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 100);
    EXPECT_EQ(control.GetPos(), 0);
    EXPECT_EQ(control.GetStep(), 10);
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), 100);
    EXPECT_EQ(bar.value(), 0);
}

namespace {

struct ClampRow {
    const char* name;
    int lower;
    int upper;
    int pos;
    int shown;
};

}  // namespace

class ProgressControlClamp : public ProgressControl,
                             public ::testing::WithParamInterface<ClampRow> {};

TEST_P(ProgressControlClamp, KeepsThePositionInsideTheRange) {
    const ClampRow& row = GetParam();
    SetRange(row.lower, row.upper);
    SetPos(row.pos);
    EXPECT_EQ(control.GetPos(), row.shown);
    EXPECT_EQ(bar.value(), row.shown);
}

// 70000 against an upper bound of 65535 ends at 65535: the position is clamped, not cut to 16
// bits, which would give 4464, a value inside the range.
INSTANTIATE_TEST_SUITE_P(Rows, ProgressControlClamp,
                         ::testing::Values(ClampRow{"Inside", 0, 100, 42, 42},
                                           ClampRow{"AtUpper", 0, 100, 100, 100},
                                           ClampRow{"AboveUpper", 0, 100, 150, 100},
                                           ClampRow{"BelowLower", 0, 100, -5, 0},
                                           ClampRow{"BelowRaisedLower", 10, 20, 3, 10},
                                           ClampRow{"Largest16Bit", 0, 65535, 70000, 65535}),
                         named_rows::RowName{});

TEST_F(ProgressControl, EachMessageReturnsWhatItReplaced) {
    EXPECT_EQ(SetRange(5, 50), PackProgressRange(0, 100));
    EXPECT_EQ(SetRange(0, 100), PackProgressRange(5, 50));
    // Puts a known position in place, so that the next call has 30 to return.
    SetPos(30);
    EXPECT_EQ(SetPos(60), 30);
    EXPECT_EQ(control.SendMessage(PBM_SETSTEP, 4, 0), 10);
    EXPECT_EQ(control.SendMessage(PBM_SETSTEP, 1, 0), 4);
    EXPECT_EQ(control.GetStep(), 1);
    // A message the bar does not know changes nothing.
    EXPECT_EQ(control.SendMessage(0x0403, 7, 0), 0);
    EXPECT_EQ(control.GetPos(), 60);
}

// 80 is above 0..50 and drops to 50; 50 is then below 60..90 and rises to 60. The bar follows
// without a new PBM_SETPOS.
TEST_F(ProgressControl, ANarrowerRangeMovesThePositionIntoIt) {
    SetPos(80);
    SetRange(0, 50);
    EXPECT_EQ(control.GetPos(), 50);
    EXPECT_EQ(bar.value(), 50);
    SetRange(60, 90);
    EXPECT_EQ(control.GetPos(), 60);
    EXPECT_EQ(bar.minimum(), 60);
    EXPECT_EQ(bar.maximum(), 90);
}

// QProgressBar shows a busy indicator when its minimum and maximum are both 0, so the control must
// give the bar bounds that differ.
TEST_F(ProgressControl, AnEmptyOrInvertedRangeShowsAnEmptyBarNotABusyOne) {
    SetRange(0, 0);
    SetPos(0);
    EXPECT_NE(bar.maximum(), bar.minimum());
    EXPECT_EQ(bar.value(), bar.minimum());
    // Raised to the lower bound, then lowered to the upper one.
    SetRange(100, 10);
    // 50 is raised to 100 and then lowered to 10, so the upper bound wins when the bounds are
    // inverted.
    SetPos(50);
    EXPECT_EQ(control.GetPos(), 10);
    EXPECT_EQ(bar.value(), bar.minimum());
}
