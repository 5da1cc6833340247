// Both readers of the history against the table of endings: every ending a run can give
// itself, and the name an earlier release wrote, reads by its row's name in the table of
// history and in the metrics' outcome label; refused ones are counted apart.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/history_command.h"
#include "cli/metrics_command.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temporary_directory.h"
#include "update/run_endings.h"
#include "update/update_history.h"

namespace {

namespace fs = std::filesystem;

// Writes one history entry for each name a run can leave there, then checks that the table of
// history and the metrics both read it by its row's name. The position in the list of endings ties
// everything together: entry i has run "r" plus i and printer "virtual:p" plus i, and is expected
// at table line i + 1 and at metrics element i. The fixture writes the file before each test, so
// both readers see the same entries.
struct WrittenEnding {
    std::string written;
    const EndingRow* row;
};

// Each ending a process ends with, by its name, and each earlier name.
std::vector<WrittenEnding> WrittenEndings() {
    // Rows that readers find for themselves are left out, since no process writes them. An earlier
    // name is paired with today's row: "interrupted" is written, "stopped-before-writing" is
    // expected.
    std::vector<WrittenEnding> endings;
    for (const EndingRow& row : kRunEndings) {
        if (!IsFoundByReaders(row)) {
            endings.push_back({row.name, &row});
        }
    }
    for (const EarlierEndingName& earlier : kEarlierEndingNames) {
        endings.push_back({earlier.name, &RowOf(earlier.ending)});
    }
    return endings;
}

// One printer for each ending, so that no entry can replace another as a printer's last update.
std::string PrinterOf(std::size_t index) {
    return "virtual:p" + std::to_string(index);
}

class HistoryEndings : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set before HistoryPath() is asked, so that the history lies in the scratch directory and
        // not in the user's own state.
        environment.Set("XDG_STATE_HOME", scratch.Path().string());
        const fs::path history = HistoryPath();
        fs::create_directories(history.parent_path());
        // Replaces the mode that the umask left, so the directory is the owner's alone whatever
        // the umask.
        fs::permissions(history.parent_path(), fs::perms::owner_all, fs::perm_options::replace);
        std::ofstream file(history);
        for (std::size_t index = 0; index < endings.size(); ++index) {
            file << R"({"time":"2026-12-18T10:00:00.000Z","event":"ended","run":"r)" << index
                 << R"(","program":"p","command":"update","id":")" << PrinterOf(index)
                 << R"(","outcome":")" << endings[index].written << "\"}\n";
        }
    }

    // Members are destroyed in reverse order: the environment goes before the directory it points
    // into.
    TemporaryDirectory scratch{"history-endings"};
    ScopedEnvironment environment;
    const std::vector<WrittenEnding> endings = WrittenEndings();
};

TEST_F(HistoryEndings, ReadByTheirNamesInTheTableOfHistory) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_EQ(ShowHistory({}, nullptr, out, err), 0);
    std::rewind(out);
    std::vector<std::string> lines;
    for (char line[512]; std::fgets(line, sizeof(line), out) != nullptr;) {
        lines.emplace_back(line);
    }
    std::fclose(out);
    std::fclose(err);
    // One line more than the endings, for the heading; the entries follow in the order written.
    ASSERT_EQ(lines.size(), endings.size() + 1);
    for (std::size_t index = 0; index < endings.size(); ++index) {
        const std::string& line = lines[index + 1];
        // The space after the id keeps "virtual:p1" from matching in the line of "virtual:p10".
        EXPECT_NE(line.find(PrinterOf(index) + " "), std::string::npos) << line;
        EXPECT_NE(line.find(std::string("  ") + endings[index].row->name + " "), std::string::npos)
            << endings[index].written << ": " << line;
    }
}

TEST_F(HistoryEndings, ReadByTheirNamesInTheMetricsOrCountedApartWhenRefused) {
    std::vector<ListedPrinter> printers(endings.size());
    for (std::size_t index = 0; index < endings.size(); ++index) {
        printers[index].id = PrinterOf(index);
    }
    const PrinterMetricsRead read = ReadPrinterMetrics(printers, {}, nullptr);
    ASSERT_FALSE(read.historyUnreadable);
    ASSERT_EQ(read.metrics.size(), endings.size());
    for (std::size_t index = 0; index < endings.size(); ++index) {
        const PrinterMetrics& printer = read.metrics[index];
        const EndingRow& row = *endings[index].row;
        int refused = 0;
        for (const int count : printer.refused) {
            refused += count;
        }
        // These two are refusals: counted once, and never a last update.
        if (row.ending == RunEnding::InUse || row.ending == RunEnding::Printing) {
            EXPECT_FALSE(printer.lastUpdate) << row.name;
            EXPECT_EQ(refused, 1) << row.name;
            continue;
        }
        ASSERT_TRUE(printer.lastUpdate) << row.name;
        EXPECT_EQ(printer.lastUpdate->outcome, row.name) << endings[index].written;
        EXPECT_EQ(refused, 0) << row.name;
        EXPECT_EQ(printer.lastSuccessTime.has_value(), row.success) << row.name;
    }
}

}  // namespace
