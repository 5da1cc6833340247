// What every test program sets up around its tests: the program's built-in resources, as the
// tool's own programs hand them over; Qt's offscreen platform, so that windows can be created
// without a display; the directories of this build's programs and device library for the tests
// to find; and a state directory of the program's own, so that no update run by a test lands
// in the history of whoever runs the tests. The main of each test program makes one before
// its application object and GoogleTest, and lets it have the last word on the result.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

class TestProgramEnvironment {
  public:
    TestProgramEnvironment();
    ~TestProgramEnvironment();
    TestProgramEnvironment(const TestProgramEnvironment&) = delete;
    TestProgramEnvironment& operator=(const TestProgramEnvironment&) = delete;

    // Whether the state directory could be made; without it the program must not run tests.
    bool Ready() const { return !state.empty(); }
    // The program's result: the tests' own, or a failure when a test wrote into the real
    // history.
    int Finish(int testsResult) const;

  private:
    std::filesystem::path realHistory;
    std::optional<std::uintmax_t> realHistorySize;
    std::filesystem::path state;
    // False in a death test's child, which uses its parent's state directory.
    bool ownsState = true;
};
