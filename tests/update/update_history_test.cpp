// The history's lines: what an entry holds, how a name from a printer is written, and where
// the line goes.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <regex>

#include "tests/support/history_entries.h"
#include "tests/support/recording_host.h"
#include "tests/support/scoped_current_directory.h"
#include "tests/support/scoped_environment.h"
#include "update/lut_update.h"
#include "update/update_history.h"
#include "update/update_report.h"

namespace {

QJsonObject Parsed(const std::string& line) {
    EXPECT_EQ(line.back(), '\n');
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
    EXPECT_TRUE(object["after"].isNull());
    EXPECT_EQ(object["message_id"].toInt(), 2024);
    EXPECT_EQ(object["outcome"].toString(), "updated");
    EXPECT_EQ(object["elapsed_ms"].toInteger(), 2563);
    EXPECT_EQ(object.size(), 9);

    entry.messageId = 0;
    entry.id.reset();
    const QJsonObject withoutMessage = Parsed(HistoryLine(entry));
    EXPECT_TRUE(withoutMessage["message_id"].isNull());
    EXPECT_TRUE(withoutMessage["id"].isNull());
}

// An entry takes the names, the message and the ending's name from the report as they stand.
// (The window's and the console's tests check the names after whole presses.)
TEST(UpdateHistory, AnEntryOfARunIsItsReport) {
    UpdateReport report = ReportOfEnding(RunEnding::Printing, 2002, "why");
    HistoryEntry entry = EntryOfRun("check", report);
    EXPECT_EQ(entry.command, "check");
    EXPECT_EQ(entry.messageId, 2002u);
    EXPECT_FALSE(entry.before);
    EXPECT_FALSE(entry.after);
    EXPECT_EQ(entry.outcome, "printing");

    report = ReportOfEnding(RunEnding::Failed, 2008);
    report.after = "SLTA7170";
    entry = EntryOfRun("update", report);
    EXPECT_EQ(entry.outcome, "failed");
    EXPECT_FALSE(entry.before);
    EXPECT_EQ(entry.after, "SLTA7170");
    EXPECT_EQ(EntryOfRun("update", ReportOfEnding(RunEnding::ImageMissing)).outcome,
              "image-missing");
    EXPECT_EQ(EntryOfRun("update", ReportOfEnding(RunEnding::InUse, 2000)).outcome, "in-use");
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
    ASSERT_TRUE(AppendToHistory(entry, error)) << error;
    const std::vector<QJsonObject> entries = HistoryEntriesUnder(scratch.Path());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(std::regex_match(entries[1]["time"].toString().toStdString(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));

    // A state directory that cannot be made is said, not hidden.
    environment.Set("XDG_STATE_HOME", (scratch.Path() / "state-file").string());
    std::ofstream(scratch.Path() / "state-file") << "not a directory\n";
    EXPECT_FALSE(AppendToHistory(entry, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
