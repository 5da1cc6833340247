// A fresh, empty current directory for one test, removed with everything in it at the end,
// so that no marker file of the tool's is found there unless the test puts one.
#pragma once

#include <filesystem>

#include "tests/support/temporary_directory.h"

class ScopedCurrentDirectory {
  public:
    ScopedCurrentDirectory() : previous(std::filesystem::current_path()) {
        std::filesystem::current_path(directory.Path());
    }
    ~ScopedCurrentDirectory() { std::filesystem::current_path(previous); }
    ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
    ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

    const std::filesystem::path& Path() const { return directory.Path(); }

  private:
    std::filesystem::path previous;
    TemporaryDirectory directory{"lut-current"};
};
