// The statuses that --help and the console program's document list are those of the table of
// endings, no more and no fewer.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "cli/command_line.h"
#include "update/run_endings.h"

namespace {

// Every status a run can end with; an interruption by the three signals the program stops on.
std::set<int> TableStatuses() {
    std::set<int> statuses;
    for (const EndingRow& row : kRunEndings) {
        if (row.ending == RunEnding::StoppedBeforeWriting) {
            for (const int signalNumber : {SIGHUP, SIGINT, SIGTERM}) {
                statuses.insert(ExitStatusOf(row.ending, "update", signalNumber));
            }
            continue;
        }
        if (IsFoundByReaders(row)) {
            continue;
        }
        statuses.insert(row.exitStatus);
        statuses.insert(row.checkExitStatus);
    }
    return statuses;
}

// The numbers of a list such as "20, 21, 22".
void AddNumbers(const std::string& list, std::set<int>& statuses) {
    static const std::regex number("[0-9]+");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), number);
         it != std::sregex_iterator(); ++it) {
        statuses.insert(std::stoi(it->str()));
    }
}

TEST(ExitStatuses, HelpListsThoseOfTheTable) {
    const std::string help = HelpText();
    const auto begin = help.find("\nExit status:\n");
    ASSERT_NE(begin, std::string::npos);
    std::istringstream lines(help.substr(begin + 14));
    std::set<int> listed;
    // Each status begins its line after two spaces; continuation lines are indented further.
    static const std::regex entry("^  ([0-9]+(, [0-9]+)*)( .*)?$");
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        std::smatch match;
        if (std::regex_match(line, match, entry)) {
            AddNumbers(match[1].str(), listed);
        }
    }
    EXPECT_EQ(listed, TableStatuses());
}

TEST(ExitStatuses, TheConsoleDocumentTableListsThoseOfTheTable) {
    std::ifstream document(LUT_CONSOLE_DOCUMENT_PATH);
    ASSERT_TRUE(document) << LUT_CONSOLE_DOCUMENT_PATH;
    std::set<int> listed;
    bool inTable = false;
    for (std::string line; std::getline(document, line);) {
        if (line == "| status | meaning |") {
            inTable = true;
            continue;
        }
        if (!inTable) {
            continue;
        }
        if (line.rfind("|", 0) != 0) {
            break;
        }
        if (line.rfind("|---", 0) == 0) {
            continue;
        }
        AddNumbers(line.substr(1, line.find('|', 1) - 1), listed);
    }
    EXPECT_EQ(listed, TableStatuses());
}

// The names of the console document's list of endings and states are those of the table,
// each once.
TEST(ExitStatuses, TheConsoleDocumentNamesEveryEndingOfTheTableOnce) {
    std::ifstream document(LUT_CONSOLE_DOCUMENT_PATH);
    ASSERT_TRUE(document) << LUT_CONSOLE_DOCUMENT_PATH;
    std::multiset<std::string> listed;
    bool inTable = false;
    static const std::regex row("^\\| `([a-z-]+)` \\|.*");
    for (std::string line; std::getline(document, line);) {
        if (line == "| name | what it says |") {
            inTable = true;
            continue;
        }
        if (!inTable || line.rfind("|---", 0) == 0) {
            continue;
        }
        std::smatch match;
        if (!std::regex_match(line, match, row)) {
            break;
        }
        listed.insert(match[1].str());
    }
    std::multiset<std::string> names;
    for (const EndingRow& ending : kRunEndings) {
        names.insert(ending.name);
    }
    EXPECT_EQ(listed, names);
}

}  // namespace
