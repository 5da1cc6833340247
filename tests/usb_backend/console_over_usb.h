// The console program run over the USB backend as a child of a test, which inherits the
// test's umockdev testbed: the test's process plays the printers the child reaches.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct ConsoleRun {
    int status = -1;
    std::string out;
    std::string err;
};

class ConsoleOverUsbRunner {
  public:
    // Each run keeps its output, its history and its working directory in scratch.
    explicit ConsoleOverUsbRunner(std::filesystem::path scratch);

    // withoutCapabilities: as an ordinary user sees file modes (root passes over them).
    ConsoleRun Run(const std::vector<std::string>& arguments,
                   const std::map<std::string, std::optional<std::string>>& environment = {},
                   bool withoutCapabilities = false);

  private:
    std::filesystem::path scratch;
    int runs = 0;
};
