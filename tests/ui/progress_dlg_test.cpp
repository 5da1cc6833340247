// The progress window over a main window: its texts, the percentage, the time-based
// advance, the owner it disables and enables again, and the keys that must not close it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QWindow>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/system/resources.h"
#include "platform/window/dialog.h"
#include "platform/window/win_app.h"
#include "res/built_in_resources.h"
#include "res/control_ids.h"
#include "tests/support/manual_clock.h"
#include "tests/support/named_rows.h"
#include "ui/progress_dlg.h"

namespace {

using named_rows::PrintTo;

// Text ids in the built-in catalogue: 1000 yields "Upgrade" and 2025 the two-line "Updating..."
// message that the tests below expect.
constexpr UINT kUpgradeTitle = 1000;
constexpr UINT kUpdatingMessage = 2025;

// A main window registered with the application, and a progress window to put over it.
class ProgressWindow : public ::testing::Test {
  protected:
    // The main window is registered before any progress window exists, because CreateProgress
    // passes no parent and the owner is then taken from app.mainWindow.
    void SetUp() override {
        app.mainWindow = &mainWindow;
        ASSERT_TRUE(mainWindow.Create(nullptr));
    }

    // Kept out of SetUp so that a test can first change the owner, the clock, the resources or the
    // window's members.
    void CreateProgress(UINT titleId = kUpgradeTitle) {
        progress = std::make_unique<CProgressDlg>(titleId);
        ASSERT_TRUE(progress->Create());
    }

    std::string Percent() const { return progress->GetDlgItemTextA(kPercentTextId); }
    // Gives null both when the item is missing and when it is not a QProgressBar, so the opening
    // test checks it before use.
    QProgressBar* Bar() const {
        return qobject_cast<QProgressBar*>(progress->GetDlgItem(kProgressBarId));
    }

    CWinApp app;
    // A plain dialog built from the main template is enough here: the tests need only an owner and
    // its child controls.
    CDialog mainWindow{kMainTemplateId};
    // Declared after the main window, so it goes first, as in a press of Download.
    std::unique_ptr<CProgressDlg> progress;
};

// Notes whether the owner was enabled when the watched window was hidden.
class HideWatcher : public QObject {
  public:
    // Keeps a reference, so the owner must outlive the watcher.
    explicit HideWatcher(const QWidget& owner) : owner(owner) {}
    // Stays empty until a hide is seen, which tells "never hidden" apart from "hidden while the
    // owner was disabled".
    std::optional<bool> ownerEnabledAtHide;

  protected:
    // Records only the first hide, so a later one cannot overwrite the state that matters.
    // Returning false lets the event go on to the window.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide && !ownerEnabledAtHide) {
            ownerEnabledAtHide = IsWindowEnabled(&owner);
        }
        return false;
    }

  private:
    const QWidget& owner;
};

// Counts the key presses that reach the watched window.
class KeyWatcher : public QObject {
  public:
    int keyPresses = 0;

  protected:
    // Counts presses and not releases, so one QTest::keyClick adds 1. The event is passed on, so
    // the window still reacts to the key.
    bool eventFilter(QObject*, QEvent* event) override {
        keyPresses += event->type() == QEvent::KeyPress ? 1 : 0;
        return false;
    }
};

}  // namespace

TEST_F(ProgressWindow, OpensOverTheMainWindowWithTheTemplatesTexts) {
    CreateProgress();
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->parentWidget(), &mainWindow);
    EXPECT_EQ(progress->windowTitle(), "Upgrade");
    // The spaced " 0 %" is the template's own text. Positions set later are written without
    // spaces, as "0%", so this text and the zero write count together show that opening the window
    // does not write a percentage.
    EXPECT_EQ(Percent(), " 0 %");
    EXPECT_EQ(progress->GetDlgItemTextA(kMessageLineId), "");
    EXPECT_EQ(progress->PercentTextWrites(), 0);
    ASSERT_NE(Bar(), nullptr);
    EXPECT_EQ(Bar()->value(), 0);
    EXPECT_EQ(progress->progressBar.GetStep(), 10);
    // The Cancel button exists but never shows.
    QWidget* cancel = progress->GetDlgItem(IDCANCEL);
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(cancel->isVisible());
}

namespace {

struct CaptionRow {
    const char* name;
    UINT titleId;
    const char* caption;
};

}  // namespace

class ProgressCaption : public ProgressWindow, public ::testing::WithParamInterface<CaptionRow> {};

TEST_P(ProgressCaption, ComesFromTheCatalogue) {
    CreateProgress(GetParam().titleId);
    EXPECT_EQ(progress->windowTitle().toStdString(), GetParam().caption);
}

// Id 0 and an id without a catalogue text both give an empty caption, and the window is still
// created.
INSTANTIATE_TEST_SUITE_P(Rows, ProgressCaption,
                         ::testing::Values(CaptionRow{"Upgrade", 1000, "Upgrade"},
                                           CaptionRow{"NoTitle", 0, ""},
                                           CaptionRow{"TextTheCatalogueLacks", 4321, ""}),
                         named_rows::RowName{});

TEST_F(ProgressWindow, TheMessageLineShowsCatalogueTexts) {
    CreateProgress();
    progress->SetMessage(kUpdatingMessage);
    EXPECT_EQ(progress->GetDlgItemTextA(kMessageLineId),
              "Updating...\nDo not power off the printer.");
    // An unknown id clears the line; the earlier message must not stay on screen.
    progress->SetMessage(4321);
    EXPECT_EQ(progress->GetDlgItemTextA(kMessageLineId), "");
}

namespace {

struct PercentRow {
    const char* name;
    int lower;
    int upper;
    int pos;
    const char* shown;
};

}  // namespace

class ProgressPercent : public ProgressWindow, public ::testing::WithParamInterface<PercentRow> {};

// The rows agree with (pos - lower) * 100 / (upper - lower), truncated, then the remainder by 100,
// except that exactly 100 stays "100%". The stored bounds are used, not the 16-bit ones the bar
// receives.
TEST_P(ProgressPercent, FollowsThePositionAndTheStoredRange) {
    const PercentRow& row = GetParam();
    CreateProgress();
    progress->SetRange(row.lower, row.upper);
    progress->SetPos(row.pos);
    EXPECT_EQ(Percent(), row.shown);
}

// For 50..150 at 75, 25 * 100 / 100 gives 25. At 150 in 0..100 the remainder is 50, and at -150 it
// is -50. An empty range must not divide by zero. For 0x7FFFFFFF the product wraps in 32 bits to
// -100, and -100 / 100 gives "-1%".
INSTANTIATE_TEST_SUITE_P(
    Rows, ProgressPercent,
    ::testing::Values(PercentRow{"Zero", 0, 100, 0, "0%"},
                      PercentRow{"FortyTwo", 0, 100, 42, "42%"},
                      PercentRow{"Hundred", 0, 100, 100, "100%"},
                      PercentRow{"HundredFiftyWrapsToFifty", 0, 100, 150, "50%"},
                      PercentRow{"TwoHundredWrapsToZero", 0, 100, 200, "0%"},
                      PercentRow{"NegativeKeepsItsSign", 0, 100, -5, "-5%"},
                      PercentRow{"NegativeRemainderKeepsItsSign", 0, 100, -150, "-50%"},
                      PercentRow{"ThirdTruncates", 0, 3, 1, "33%"},
                      PercentRow{"TwoThirdsTruncates", 0, 3, 2, "66%"},
                      PercentRow{"OffsetRange", 50, 150, 75, "25%"},
                      // Beyond 16 bits: the bar is clamped, the percentage is not.
                      PercentRow{"WiderThanTheBar", 0, 70000, 35000, "50%"},
                      PercentRow{"EmptyRangeShowsZero", 5, 5, 9, "0%"},
                      PercentRow{"OverflowWrapsInsteadOfTrapping", 0, 100, 0x7FFFFFFF, "-1%"}),
    named_rows::RowName{});

// PercentTextWrites counts the label updates, so this test can tell a skipped write from one that
// repeats the same text.
TEST_F(ProgressWindow, ThePercentageIsRewrittenOnlyWhenItChanges) {
    CreateProgress();
    progress->SetPos(42);
    EXPECT_EQ(progress->PercentTextWrites(), 1);
    progress->SetPos(42);
    EXPECT_EQ(progress->PercentTextWrites(), 1);
    EXPECT_EQ(Percent(), "42%");
    // 142 gives the same text as 42, so it is not rewritten either.
    progress->SetPos(142);
    EXPECT_EQ(progress->PercentTextWrites(), 1);
    progress->SetPos(43);
    EXPECT_EQ(progress->PercentTextWrites(), 2);
}

// SetPos works through the event queue before it moves the bar, so a long transfer that only
// reports positions still keeps the window responsive. The order matters: events handled during
// the call see the old position.
TEST_F(ProgressWindow, SettingAPositionFirstHandlesWhatIsPending) {
    CreateProgress();
    progress->SetPos(10);
    // Created after the first SetPos, so only the key posted below can be counted.
    KeyWatcher keys;
    progress->installEventFilter(&keys);
    // A queued call sees the bar as it was before the new position, and a key that the
    // user pressed meanwhile reaches the window.
    std::optional<int> barWhenDrained;
    // The progress window is the context object, so the queued call runs when that window's events
    // are handled. The optional stays empty if SetPos never handles them.
    QMetaObject::invokeMethod(
        progress.get(), [&] { barWhenDrained = Bar()->value(); }, Qt::QueuedConnection);
    // postEvent takes ownership of the event and deletes it after delivery, so it has to be
    // allocated with new.
    QCoreApplication::postEvent(progress.get(),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    progress->SetPos(20);
    ASSERT_TRUE(barWhenDrained.has_value());
    EXPECT_EQ(*barWhenDrained, 10);
    EXPECT_EQ(Bar()->value(), 20);
    EXPECT_EQ(keys.keyPresses, 1);
    // The Escape press was delivered during SetPos and did not close the window.
    EXPECT_TRUE(progress->isVisible());
}

namespace {

struct RangeRow {
    const char* name;
    int lower;
    int upper;
    int barLower;
    int barUpper;
};

}  // namespace

class ProgressRange : public ProgressWindow, public ::testing::WithParamInterface<RangeRow> {};

// The window keeps the bounds as full integers for the percentage, while the bar gets only the low
// 16 bits of each. Both sides are checked, since cutting the stored bounds as well would spoil the
// percentage for wide ranges.
TEST_P(ProgressRange, ReachesTheBarAsTwoSixteenBitBounds) {
    const RangeRow& row = GetParam();
    CreateProgress();
    progress->SetRange(row.lower, row.upper);
    EXPECT_EQ(progress->lower, row.lower);
    EXPECT_EQ(progress->upper, row.upper);
    int barLower = 0;
    int barUpper = 0;
    progress->progressBar.GetRange(barLower, barUpper);
    EXPECT_EQ(barLower, row.barLower);
    EXPECT_EQ(barUpper, row.barUpper);
}

// 70000 & 0xFFFF is 4464, and -1 becomes 65535, which leaves the bar with a lower bound above its
// upper one. The low halves of 0x10005 and 0x12345 are 5 and 0x2345.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProgressRange,
    ::testing::Values(RangeRow{"UpdateRange", 0, 100, 0, 100}, RangeRow{"Small", 0, 3, 0, 3},
                      RangeRow{"Largest", 0, 65535, 0, 65535},
                      RangeRow{"UpperCutTo16Bits", 0, 70000, 0, 70000 & 0xFFFF},
                      RangeRow{"NegativeLowerAsUnsigned", -1, 100, 0xFFFF, 100},
                      RangeRow{"BothCut", 0x10005, 0x12345, 5, 0x2345}),
    named_rows::RowName{});

// Members set before Create take effect when the window is initialised, under the same 16-bit cut
// as SetRange: 0x10020 reaches the bar as 0x20. The position ends at the lower bound, 5, and the
// percentage keeps the template's text because no SetPos has run.
TEST_F(ProgressWindow, InitialisationHandsTheMembersToTheBar) {
    progress = std::make_unique<CProgressDlg>(kUpgradeTitle);
    progress->lower = 5;
    progress->upper = 0x10020;
    progress->step = 3;
    ASSERT_TRUE(progress->Create());
    int barLower = 0;
    int barUpper = 0;
    progress->progressBar.GetRange(barLower, barUpper);
    EXPECT_EQ(barLower, 5);
    EXPECT_EQ(barUpper, 0x20);
    EXPECT_EQ(progress->progressBar.GetStep(), 3);
    EXPECT_EQ(progress->progressBar.GetPos(), 5);
    EXPECT_EQ(Bar()->value(), 5);
    EXPECT_EQ(Percent(), " 0 %");
}

namespace {

// One reading of the clock: the tick count at the start, the planned duration and the tick count
// now, all in milliseconds, with the position expected afterwards.
struct ClockRow {
    const char* name;
    DWORD start;
    DWORD duration;
    DWORD now;
    int expectedPos;
};

}  // namespace

class ProgressClock : public ProgressWindow, public ::testing::WithParamInterface<ClockRow> {};

// A position that no row's elapsed share produces, so finding it afterwards means that
// AdvanceByTime left the bar alone.
constexpr int kUnmoved = 7;

TEST_P(ProgressClock, AdvancesByTheElapsedShareBelowAHundred) {
    const ClockRow& row = GetParam();
    // Declared before the ScopedClock that uses it, so it is destroyed after that scope has ended.
    ManualClock clock(row.start);
    ScopedClock useClock(clock);
    CreateProgress();
    progress->SetRange(0, 100);
    // Set before the clock starts, so that any change from 7 comes from AdvanceByTime.
    progress->SetPos(kUnmoved);
    progress->StartClock(row.start, row.duration);
    clock.Set(row.now);
    progress->AdvanceByTime();
    EXPECT_EQ(progress->progressBar.GetPos(), row.expectedPos);
    // With the range 0..100 the position and the percentage are the same number, so the label is
    // checked against the bar's expected position.
    EXPECT_EQ(Percent(), std::to_string(row.expectedPos) + "%");
}

// Half is 90000 * 100 / 180000 = 50, and the last millisecond truncates to 99. At 100 or more the
// bar is left where it was, so time alone never completes it. A duration of 0 means no clock and
// must not be divided by. In the wrapped row the start is 10000 ticks before the counter returns
// to 0, so unsigned subtraction from 80000 gives 90000, again 50.
INSTANTIATE_TEST_SUITE_P(Rows, ProgressClock,
                         ::testing::Values(ClockRow{"NoClock", 1000, 0, 91000, kUnmoved},
                                           ClockRow{"AtTheStart", 1000, 180000, 1000, 0},
                                           ClockRow{"Half", 1000, 180000, 91000, 50},
                                           ClockRow{"LastMillisecond", 1000, 180000, 180999, 99},
                                           ClockRow{"AtTheEnd", 1000, 180000, 181000, kUnmoved},
                                           ClockRow{"PastTheEnd", 1000, 180000, 500000, kUnmoved},
                                           ClockRow{"CounterWrapped", 0xFFFFFFFFu - 9999u, 180000,
                                                    80000, 50}),
                         named_rows::RowName{});

// How the window is taken away: explicitly, or by deleting it while it is shown.
namespace {

// The action takes the unique_ptr by reference, so that a row can delete the window as well as
// call it.
struct EndRow {
    const char* name;
    std::function<void(std::unique_ptr<CProgressDlg>&)> end;
};

}  // namespace

class ProgressOwner : public ProgressWindow, public ::testing::WithParamInterface<EndRow> {};

// Both ways of ending must enable the owner before the window is hidden. A disabled owner could
// not take the activation back at that moment, so the state is sampled at the hide event and not
// only afterwards.
TEST_P(ProgressOwner, AnEnabledOwnerIsDisabledMeanwhileAndEnabledBeforeTheWindowGoes) {
    ASSERT_TRUE(IsWindowEnabled(&mainWindow));
    CreateProgress();
    EXPECT_FALSE(IsWindowEnabled(&mainWindow));
    EXPECT_TRUE(progress->ownerDisabled);
    // The progress window is a Qt child of its owner, and disabling a parent widget also disables
    // its children, so its own state needs a separate check.
    EXPECT_TRUE(IsWindowEnabled(progress.get()));
    HideWatcher watcher(mainWindow);
    progress->installEventFilter(&watcher);
    GetParam().end(progress);
    // Without a recorded hide the next line would read an empty optional, so the test stops here.
    ASSERT_TRUE(watcher.ownerEnabledAtHide.has_value());
    EXPECT_TRUE(*watcher.ownerEnabledAtHide);
    EXPECT_TRUE(IsWindowEnabled(&mainWindow));
    // Null after the Delete row; only the DestroyWindow row leaves an object to inspect.
    if (progress) {
        progress->removeEventFilter(&watcher);
        EXPECT_FALSE(progress->ownerDisabled);
        EXPECT_FALSE(progress->isVisible());
        // A second time finds no window and leaves the owner alone.
        EXPECT_FALSE(progress->DestroyWindow());
        EXPECT_TRUE(IsWindowEnabled(&mainWindow));
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, ProgressOwner,
                         ::testing::Values(EndRow{"DestroyWindow",
                                                  [](std::unique_ptr<CProgressDlg>& window) {
                                                      EXPECT_TRUE(window->DestroyWindow());
                                                  }},
                                           EndRow{"Delete",
                                                  [](std::unique_ptr<CProgressDlg>& window) {
                                                      window.reset();
                                                  }}),
                         named_rows::RowName{});

// ownerDisabled records whether this window did the disabling. Here the owner was disabled
// already, so the flag stays false and the owner is not enabled at the end, which would undo
// someone else's choice.
TEST_F(ProgressWindow, AnOwnerThatWasDisabledStaysDisabledAndTheWindowStillTakesInput) {
    EnableWindow(&mainWindow, false);
    CreateProgress();
    EXPECT_FALSE(progress->ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(progress.get()));
    KeyWatcher keys;
    progress->installEventFilter(&keys);
    // Sent through QTest as user input, to show that the window accepts keys although its parent
    // is disabled.
    QTest::keyClick(progress.get(), Qt::Key_Escape);
    EXPECT_EQ(keys.keyPresses, 1);
    progress.reset();
    EXPECT_FALSE(IsWindowEnabled(&mainWindow));
}

// A child control passed as the parent is traced up to the window that contains it, and that whole
// window is disabled, not just the button.
TEST_F(ProgressWindow, AParentInsideAWindowLeadsToThatWindowAsOwner) {
    // Cleared so that the owner can only come from the parent passed to Create.
    app.mainWindow = nullptr;
    progress = std::make_unique<CProgressDlg>(kUpgradeTitle);
    ASSERT_TRUE(progress->Create(mainWindow.GetDlgItem(kDownloadButtonId)));
    EXPECT_EQ(progress->parentWidget(), &mainWindow);
    EXPECT_FALSE(IsWindowEnabled(&mainWindow));
    progress.reset();
    EXPECT_TRUE(IsWindowEnabled(&mainWindow));
}

namespace {

struct KeyRow {
    const char* name;
    std::function<void(CProgressDlg&)> press;
};

}  // namespace

class ProgressKeys : public ProgressWindow, public ::testing::WithParamInterface<KeyRow> {};

// The window must stay up, with its owner disabled, until the code that runs the transfer takes it
// away.
TEST_P(ProgressKeys, NeverCloseTheWindow) {
    CreateProgress();
    GetParam().press(*progress);
    // Handles anything the key or the close request left in the queue, so that a delayed close
    // would show up in the checks below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(progress->isVisible());
    EXPECT_FALSE(IsWindowEnabled(&mainWindow));
    // The update goes on: the window still moves its bar.
    progress->SetPos(30);
    EXPECT_EQ(Percent(), "30%");
}

// In a plain QDialog, Escape rejects the dialog, Return can press a default button and a close
// request hides it, so each path has to be stopped separately.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProgressKeys,
    ::testing::Values(
        KeyRow{"Enter", [](CProgressDlg& window) { QTest::keyClick(&window, Qt::Key_Return); }},
        KeyRow{"Escape", [](CProgressDlg& window) { QTest::keyClick(&window, Qt::Key_Escape); }},
        // The close box: the window system asks the window to close.
        KeyRow{"CloseBox", [](CProgressDlg& window) { window.windowHandle()->close(); }}),
    named_rows::RowName{});

// With no dialog templates Create fails, and the calls a transfer would make must then be
// harmless. The main window was created in SetUp, before the resources are replaced, so it is not
// affected.
TEST_F(ProgressWindow, WithoutItsTemplateTheWindowIsNotCreatedAndDoesNoHarm) {
    ProgramResources withoutDialogs = BuiltInResources();
    withoutDialogs.dialogs = {};
    ScopedResources resources(withoutDialogs);
    ManualClock clock(5000);
    ScopedClock useClock(clock);

    progress = std::make_unique<CProgressDlg>(kUpgradeTitle);
    EXPECT_FALSE(progress->Create());
    // A failed Create must not leave the owner disabled, since no window would remain to enable it
    // again.
    EXPECT_FALSE(progress->ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(&mainWindow));
    EXPECT_FALSE(progress->isVisible());

    progress->SetRange(0, 100);
    progress->SetPos(0);
    progress->StartClock(0, 180000);
    progress->SetMessage(kUpdatingMessage);
    // The clock stands at 5000 of 180000, a share of 2, so this call has a position to set and
    // does not return early for lack of a running clock.
    progress->AdvanceByTime();
    progress->SetPos(100);
    // Positions were set, yet no percentage was written, because there is no label to receive it.
    EXPECT_EQ(progress->PercentTextWrites(), 0);
    EXPECT_FALSE(progress->DestroyWindow());
    // The destructor must cope with a window that was never created and leave the owner enabled.
    progress.reset();
    EXPECT_TRUE(IsWindowEnabled(&mainWindow));
}
