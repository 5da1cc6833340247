// The history's lines: what an entry holds, how a name from a printer is written, and where
// the line goes.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <regex>

#include "lut_version.h"
#include "tests/support/history_entries.h"
#include "tests/support/recording_host.h"
#include "tests/support/scoped_current_directory.h"
#include "tests/support/scoped_environment.h"
#include "update/lut_update.h"
#include "update/update_history.h"
#include "update/update_report.h"

namespace {

// The checks here are EXPECT, because gtest's fatal ASSERT forms need a function that returns
// void. A bad line therefore still returns, with an empty object where parsing failed, and the
// caller's own checks then fail too. The line must not be empty, since back() has no last
// character to give.
QJsonObject Parsed(const std::string& line) {
    EXPECT_EQ(line.back(), '\n');
    // find gives the first line break, so equality with the last index proves there is no other. A
    // break inside a name has to arrive escaped.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
    return document.object();
}

TEST(UpdateHistory, ALineIsOneJsonObjectWhateverThePrinterSaid) {
    HistoryEntry entry;
    entry.time = "2026-12-18T22:42:42.123Z";
    entry.program = "hlr7300-lut-update-cli";
    entry.command = "update";
    // The quote and the backslash both need escaping in JSON; reading the same identifier back
    // proves that neither ended the string early.
    entry.id = "usb:1-4.2:SN\"1\\";
    // Bytes from the printer: a line break, a control character and bytes that are no UTF-8
    // must neither break the line nor make it invalid.
    entry.before = std::string("A\nB\x01\xff", 5);
    entry.messageId = 2024;
    entry.outcome = "updated";
    entry.elapsedMs = 2563;
    const std::string line = HistoryLine(entry);
    const QJsonObject object = Parsed(line);
    EXPECT_EQ(object["time"].toString(), "2026-12-18T22:42:42.123Z");
    EXPECT_EQ(object["program"].toString(), "hlr7300-lut-update-cli");
    EXPECT_EQ(object["command"].toString(), "update");
    EXPECT_EQ(object["id"].toString(), "usb:1-4.2:SN\"1\\");
    // Bytes that are not UTF-8 become U+FFFD, each; the controls stay what they were.
    EXPECT_EQ(object["before"].toString(), QString::fromUtf8("A\nB\x01\xef\xbf\xbd"));
    // A missing key reads as undefined, for which isNull is false, so this asks for the key to be
    // present with the value null.
    EXPECT_TRUE(object["after"].isNull());
    EXPECT_EQ(object["message_id"].toInt(), 2024);
    EXPECT_EQ(object["outcome"].toString(), "updated");
    EXPECT_EQ(object["elapsed_ms"].toInteger(), 2563);
    EXPECT_EQ(object["event"].toString(), "ended");
    EXPECT_EQ(object["detail"].toString(), "");
    // The default of true makes a missing or non-boolean value fail; with the plain toBool() it
    // would pass as false.
    EXPECT_FALSE(object["written"].toBool(true));
    EXPECT_TRUE(object["exit_status"].isNull());
    EXPECT_EQ(object["version"].toString(), LUT_VERSION);
    // The fourteen keys checked above and "run", checked further down, make fifteen. A new key in
    // the line has to be counted here.
    EXPECT_EQ(object.size(), 15);

    // The same entry is changed step by step from here on, so whatever is not reassigned keeps its
    // earlier value. A message number of 0 stands for no message and is written as null, not as 0.
    entry.messageId = 0;
    entry.id.reset();
    const QJsonObject withoutMessage = Parsed(HistoryLine(entry));
    EXPECT_TRUE(withoutMessage["message_id"].isNull());
    EXPECT_TRUE(withoutMessage["id"].isNull());

    entry.event = kEventStarted;
    entry.run = "0123abcd";
    entry.outcome.reset();
    entry.written = true;
    entry.exitStatus = 143;
    entry.detail = "why\n";
    const QJsonObject start = Parsed(HistoryLine(entry));
    EXPECT_EQ(start["event"].toString(), "started");
    EXPECT_EQ(start["run"].toString(), "0123abcd");
    EXPECT_TRUE(start["outcome"].isNull());
    EXPECT_TRUE(start["written"].toBool());
    EXPECT_EQ(start["exit_status"].toInt(), 143);
    EXPECT_EQ(start["detail"].toString(), "why\n");
}

// An entry takes the names, the message and the ending's name from the report as they stand.
// (The window's and the console's tests check the names after whole presses.)
TEST(UpdateHistory, AnEntryOfARunIsItsReport) {
    UpdateReport report = ReportOfEnding(RunEnding::Printing, 2002, "why");
    HistoryEntry entry = EntryOfRun("check", report);
    EXPECT_EQ(entry.command, "check");
    EXPECT_EQ(entry.messageId, 2002u);
    // This tests whether a name is held at all: an empty string would count as one and fail.
    EXPECT_FALSE(entry.before);
    EXPECT_FALSE(entry.after);
    EXPECT_EQ(entry.outcome, "printing");

    report = ReportOfEnding(RunEnding::Failed, 2008);
    // After is set without Before, to show that each name is carried over independently of the
    // other.
    report.after = "SLTA7170";
    entry = EntryOfRun("update", report);
    EXPECT_EQ(entry.outcome, "failed");
    EXPECT_FALSE(entry.before);
    EXPECT_EQ(entry.after, "SLTA7170");
    EXPECT_EQ(EntryOfRun("update", ReportOfEnding(RunEnding::ImageMissing)).outcome,
              "image-missing");
    EXPECT_EQ(EntryOfRun("update", ReportOfEnding(RunEnding::InUse, 2026)).outcome, "in-use");
}

// The reason, whether the printer was written and the exit status come from the report and
// the table of endings, an interruption's with its signal.
TEST(UpdateHistory, AnEndCarriesTheReasonTheWriteAndTheExitStatus) {
    UpdateReport report = ReportOfEnding(RunEnding::TimeOut, 2007, "too long");
    report.written = true;
    HistoryEntry entry = EntryOfRun("update", report);
    EXPECT_EQ(entry.event, kEventEnded);
    EXPECT_EQ(entry.detail, "too long");
    EXPECT_TRUE(entry.written);
    EXPECT_EQ(entry.exitStatus, 27);
    // Up to date is the ending whose status depends on the command: 0 for a check, 1 for an
    // update. The command given to EntryOfRun therefore matters beyond its own field.
    EXPECT_EQ(EntryOfRun("check", ReportOfEnding(RunEnding::UpToDate, 2005)).exitStatus, 0);
    EXPECT_EQ(EntryOfRun("update", ReportOfEnding(RunEnding::UpToDate, 2005)).exitStatus, 1);
    // The signal is added to 128, the shell's convention: 128 + 15 = 143.
    EXPECT_EQ(EntryOfRun("update", ReportOfEnding(RunEnding::StoppedBeforeWriting), 15).exitStatus,
              143);
}

TEST(UpdateHistory, AStartHasTheVersionBeforeAndNoEnding) {
    UpdateReport report;
    report.before = "SLTA7170";
    const HistoryEntry entry = EntryOfStart("update", report);
    EXPECT_EQ(entry.event, kEventStarted);
    EXPECT_EQ(entry.before, "SLTA7170");
    EXPECT_FALSE(entry.after);
    EXPECT_FALSE(entry.outcome);
    // The status must be absent rather than 0, because 0 is the status of a completed update and
    // would make a mere start read as a success.
    EXPECT_FALSE(entry.exitStatus);
    EXPECT_EQ(entry.messageId, 0u);
    EXPECT_FALSE(entry.written);
}

// The start and the end of one run name it alike, and no other run shares its identifier.
TEST(UpdateHistory, ARunsStartAndEndShareTheRunIdentifier) {
    const ScopedCurrentDirectory scratch;
    ScopedEnvironment environment;
    // This has to come before the first record, so that the entries land in the scratch directory
    // and not in the history of whoever runs the test.
    environment.Set("XDG_STATE_HOME", scratch.Path().string());
    RunHistory first("hlr7300-lut-update", "update", std::string("virtual:one"));
    // Program and command are the same as the first run's, so the identifier has to differ for
    // another reason.
    RunHistory second("hlr7300-lut-update", "update", std::nullopt);
    EXPECT_NE(first.Run(), second.Run());
    EXPECT_EQ(first.Run().size(), 16u);

    UpdateReport report;
    report.before = "SLTA7170";
    std::string error;
    ASSERT_TRUE(first.RecordStart(report, error)) << error;
    report = ReportOfEnding(RunEnding::Updated, 2024);
    report.written = true;
    // The second run's end is written between the first run's start and end, so neighbouring lines
    // do not belong together and a reader has to pair them by "run".
    ASSERT_TRUE(second.RecordEnd(report, 0, 5, error)) << error;
    ASSERT_TRUE(first.RecordEnd(report, 0, 9, error)) << error;

    const std::vector<QJsonObject> entries = HistoryEntriesUnder(scratch.Path());
    // Fatal, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0]["event"].toString(), "started");
    EXPECT_EQ(entries[0]["before"].toString(), "SLTA7170");
    EXPECT_EQ(entries[0]["id"].toString(), "virtual:one");
    EXPECT_EQ(entries[0]["run"].toString().toStdString(), first.Run());
    EXPECT_EQ(entries[1]["run"].toString().toStdString(), second.Run());
    EXPECT_TRUE(entries[1]["id"].isNull());
    EXPECT_EQ(entries[2]["event"].toString(), "ended");
    EXPECT_EQ(entries[2]["run"].toString().toStdString(), first.Run());
    EXPECT_EQ(entries[2]["id"].toString(), "virtual:one");
    EXPECT_EQ(entries[2]["program"].toString(), "hlr7300-lut-update");
    // With -1 as the default, a null or missing status cannot pass for the expected 0.
    EXPECT_EQ(entries[2]["exit_status"].toInt(-1), 0);
    EXPECT_TRUE(entries[2]["written"].toBool());
    EXPECT_EQ(entries[2]["elapsed_ms"].toInt(), 9);
}

TEST(UpdateHistory, EntriesGoUnderTheStateDirectoryStampedWithTheTime) {
    const ScopedCurrentDirectory scratch;
    ScopedEnvironment environment;
    environment.Set("XDG_STATE_HOME", scratch.Path().string());
    EXPECT_EQ(HistoryPath(), HistoryFileUnder(scratch.Path()).string());

    HistoryEntry entry;
    entry.program = "test";
    entry.command = "check";
    entry.outcome = "up-to-date";
    std::string error;
    ASSERT_TRUE(AppendToHistory(entry, error)) << error;
    // The second append must add to the file rather than replace it, hence two entries below.
    ASSERT_TRUE(AppendToHistory(entry, error)) << error;
    const std::vector<QJsonObject> entries = HistoryEntriesUnder(scratch.Path());
    ASSERT_EQ(entries.size(), 2u);
    // The entry's time was never set, so the stamp comes from the append. The whole string has to
    // match: three digits of milliseconds and a closing Z.
    EXPECT_TRUE(std::regex_match(entries[1]["time"].toString().toStdString(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));

    // A state directory that cannot be made is said, not hidden.
    environment.Set("XDG_STATE_HOME", (scratch.Path() / "state-file").string());
    // The temporary stream closes at the end of this statement, so a regular file stands where the
    // directory is needed before the append runs. The append fails only if it looks up the
    // variable anew, as a path remembered from the earlier appends would still work.
    std::ofstream(scratch.Path() / "state-file") << "not a directory\n";
    EXPECT_FALSE(AppendToHistory(entry, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
