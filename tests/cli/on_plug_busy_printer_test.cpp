// The on-plug service's verdict on what the update really reports when the printer is not
// ready, pressed against a scripted printer on the manual clock: a printer that stays busy
// past the status poll's limit, or that is printing, is left untouched and tried again; one
// in error is not waited for.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cli/on_plug_retry.h"
#include "cli/run_report.h"
#include "tests/support/manual_clock.h"
#include "tests/support/printer_bytes.h"
#include "tests/support/recording_host.h"
#include "tests/support/scoped_current_directory.h"
#include "tests/support/scripted_printer.h"
#include "update/lut_update.h"

using namespace printer_bytes;
using namespace scripted_printer;

namespace {

class OnPlugTryOfAPrinterNotReady : public ::testing::Test {
  protected:
    void SetUp() override { update.Initialise(); }

    // One press of the update with the printer's status replies, as the service's try
    // reports it.
    RunReport TryWithStatus(Bytes statusReply) {
        AttachPrinter(usb, std::move(statusReply));
        update.Download();
        return ReportOfRun("update", std::string("usb:1-1"), update.Report());
    }

    ScopedCurrentDirectory currentDirectory;
    ScriptedUsb usb;
    std::optional<ScopedUsbLibrary> installed{std::in_place, usb};
    ManualClock clock{100000};
    ScopedClock clockInPlace{clock};
    RecordingHost host;
    CLutUpdate update{host};
};

TEST_F(OnPlugTryOfAPrinterNotReady, BusyPastThePollsLimitIsUntouchedAndTriedAgain) {
    const RunReport report = TryWithStatus(BusyReply());
    ASSERT_EQ(report.written, Written::No) << report.outcome;
    EXPECT_EQ(JudgeOnPlugTry(report, 1), OnPlugVerdict::TryAgain) << report.outcome;
    EXPECT_EQ(OnPlugExitStatus(JudgeOnPlugTry(report, 1)), 75);
    EXPECT_EQ(JudgeOnPlugTry(report, kOnPlugTries), OnPlugVerdict::GivenUp);
}

TEST_F(OnPlugTryOfAPrinterNotReady, PrintingIsTriedAgainAndAnErrorIsNot) {
    EXPECT_EQ(JudgeOnPlugTry(TryWithStatus(StatusReply({{16, 0x01}})), 1),
              OnPlugVerdict::TryAgain);
}

TEST_F(OnPlugTryOfAPrinterNotReady, APrinterInErrorIsNotWaitedFor) {
    EXPECT_EQ(JudgeOnPlugTry(TryWithStatus(StatusReply({{4, 0x01}})), 1), OnPlugVerdict::Failed);
}

}  // namespace
