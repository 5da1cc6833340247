// The reports of --all's children: read back from their summaries as written, and the
// failure of a child that left none.
#include "cli/child_report.h"

#include <gtest/gtest.h>

#include "update/run_endings.h"

namespace {

// Feeds made-up child endings to ReportOfChild and checks the report that comes back, then checks
// the one status StatusOfEvery draws from several reports. Summaries are built with ReportOfRun
// and ToJson, the same writer whose text is to be read back, so a test passes only if writing and
// reading agree. The report built here has quotes in its reason, a segment that differs and one
// with an empty name, so that escaping and empty values make the trip as well.
RunReport CheckReport() {
    UpdateReport update = ReportOfEnding(RunEnding::UpdateNeeded, 0, "a reason \"quoted\"");
    update.before = "SLTA7170";
    RunReport report = ReportOfRun("check", std::string("virtual:p"), update);
    report.elapsedMs = 1234;
    report.updateNeeded = true;
    report.segments = {{0, "SLTA7170", "SLTA7180", true}, {1, "SLTBX261", "", false}};
    return report;
}

TEST(ChildReport, ASummaryReadsBackAsItWasWritten) {
    const RunReport written = CheckReport();
    ChildEnding ending;
    ending.output = ToJson(written);
    ending.exited = true;
    ending.exitStatus = written.exitStatus;
    const RunReport read = ReportOfChild("check", "virtual:p", ending);
    // Comparing the two JSON texts covers every field that is written at once; the ending is then
    // checked as a value of its own.
    EXPECT_EQ(ToJson(read), ToJson(written));
    EXPECT_EQ(read.ending, RunEnding::UpdateNeeded);

    UpdateReport interrupted = ReportOfEnding(RunEnding::StoppedBeforeWriting);
    // Only the output is replaced: the ending still holds the first report's exit status. The 143
    // expected below is 128 + 15, for signal 15, and so has to come from the summary.
    ending.output = ToJson(ReportOfRun("update", std::string("virtual:p"), interrupted, 15));
    const RunReport stopped = ReportOfChild("update", "virtual:p", ending);
    EXPECT_EQ(stopped.ending, RunEnding::StoppedBeforeWriting);
    EXPECT_EQ(stopped.exitStatus, 143);
}

// A child that said it began writing and then left no summary may have written its
// printer: never "not written", whatever ended it.
TEST(ChildReport, AChildThatBeganWritingAndLeftNoSummaryMayHaveWritten) {
    const std::string start = StartAnnouncement("run-1", std::string("SLTA7170"));
    // The fields are the start error, the output, whether it exited, its exit status and its
    // signal. The first child is killed by signal 9 right after its announcement; the second exits
    // with 1, its announcement standing between another event and a half-written summary.
    const ChildEnding endings[] = {
        {"", start, false, 0, 9},
        {"", "{\"event\":\"other\"}\n" + start + "{\"command\":\"upd", true, 1, 0},
    };
    for (const ChildEnding& ending : endings) {
        SCOPED_TRACE(ending.output);
        const RunReport report = ReportOfChild("update", "virtual:p", ending);
        EXPECT_EQ(report.ending, RunEnding::WentAwayWhileWriting);
        EXPECT_EQ(report.written, Written::Maybe);
        EXPECT_FALSE(report.ok);
        // With no summary to read, the version held before can only come from the start
        // announcement.
        EXPECT_EQ(report.before, "SLTA7170");
        // Even the child that exited with 1 gets no status here; the JSON shows it as null.
        EXPECT_EQ(report.exitStatus, kNoExitStatus);
        const std::string json = ToJson(report);
        EXPECT_NE(json.find("\"written\":\"maybe\""), std::string::npos) << json;
        EXPECT_NE(json.find("\"exit_status\":null"), std::string::npos) << json;
        // Read back as written.
        RunReport read;
        // The reader is given the text without the last character that ToJson writes.
        ASSERT_TRUE(ReadRunReport(json.substr(0, json.size() - 1), read));
        EXPECT_EQ(read.written, Written::Maybe);
    }
    // Its summary, when it wrote one after all, is what counts.
    ChildEnding summarised{"",
                           start + ToJson(ReportOfRun("update", std::string("virtual:p"),
                                                      ReportOfEnding(RunEnding::Updated))),
                           true, 0, 0};
    // The same announcement followed by a whole summary gives Updated, not WentAwayWhileWriting.
    EXPECT_EQ(ReportOfChild("update", "virtual:p", summarised).ending, RunEnding::Updated);
}

// None of these outputs holds a start announcement, so the result is Failed with nothing written,
// where the test above expects Maybe.
TEST(ChildReport, AChildWithoutASummaryIsAFailureThatSaysWhy) {
    struct Case {
        const char* name;
        ChildEnding ending;
        std::string detail;
    };
    // Exiting with 0 is not enough: the last child prints a complete JSON object, but its outcome
    // names no known ending, so it counts as no summary.
    const Case cases[] = {
        {"not started",
         {"it could not be started: No such file", "", false, 0, 0},
         "its run could not be started: it could not be started: No such file"},
        {"killed", {"", "", false, 0, 9}, "its run ended by signal 9 without a summary"},
        {"exited with a half line",
         {"", "{\"command\":\"upd", true, 28, 0},
         "its run ended with status 28 without a summary"},
        {"an object that is no summary",
         {"", "{\"outcome\":\"nonsense\"}\n", true, 0, 0},
         "its run ended with status 0 without a summary"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const RunReport report = ReportOfChild("update", "virtual:p", entry.ending);
        EXPECT_EQ(report.id, "virtual:p");
        EXPECT_EQ(report.ending, RunEnding::Failed);
        EXPECT_FALSE(report.ok);
        // The status is that of the Failed row, not the child's own 28 or 0, which appears only in
        // the detail.
        EXPECT_EQ(report.exitStatus, RowOf(RunEnding::Failed).exitStatus);
        EXPECT_EQ(report.messageId, 0u);
        EXPECT_EQ(report.written, Written::No);
        // rfind from position 0 matches only at the start, so the detail may go on after the
        // expected words.
        EXPECT_EQ(report.detail.rfind(entry.detail, 0), 0u) << report.detail;
    }
}

}  // namespace

namespace {

// The status of --all from its printers' results: the rule of a single run for the printers
// together, else the first failure, a run that went away counting as failed.
TEST(ChildReport, EveryPrinterTogetherEndsAsOneRunWould) {
    struct Case {
        const char* command;
        std::vector<RunEnding> endings;
        int status;
    };
    // In the third row Printing comes before PrinterError, so its 22 wins. In the last,
    // UpdateNeeded alone would give 2, but MenuShown is a failure and its 31 takes precedence.
    const Case cases[] = {
        {"update", {RunEnding::Updated, RunEnding::UpToDate}, 0},
        {"update", {RunEnding::UpToDate, RunEnding::UpToDate}, 1},
        {"update", {RunEnding::UpToDate, RunEnding::Printing, RunEnding::PrinterError}, 22},
        {"update", {RunEnding::Updated, RunEnding::WentAwayWhileWriting}, 28},
        {"check", {RunEnding::UpToDate, RunEnding::UpToDate}, 0},
        {"check", {RunEnding::UpToDate, RunEnding::UpdateNeeded}, 2},
        {"check", {RunEnding::UpdateNeeded, RunEnding::MenuShown}, 31},
    };
    for (const Case& entry : cases) {
        std::vector<RunReport> results;
        for (const RunEnding ending : entry.endings) {
            // All reports share one identifier; only the endings and their order tell the rows
            // apart.
            results.push_back(
                ReportOfRun(entry.command, std::string("virtual:p"), ReportOfEnding(ending)));
        }
        EXPECT_EQ(StatusOfEvery(entry.command, results), entry.status)
            << entry.command << " " << RowOf(entry.endings.back()).name;
    }
}

}  // namespace
