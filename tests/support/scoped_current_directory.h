// A fresh, empty current directory for one test, removed with everything in it at the end,
// so that no marker file of the tool's is found there unless the test puts one.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class ScopedCurrentDirectory {
  public:
    ScopedCurrentDirectory() : previous(std::filesystem::current_path()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "lut-current-XXXXXX").string();
        directory = mkdtemp(pattern.data());
        std::filesystem::current_path(directory);
    }
    ~ScopedCurrentDirectory() {
        std::filesystem::current_path(previous);
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
    ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
    ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

    const std::filesystem::path& Path() const { return directory; }

  private:
    std::filesystem::path previous;
    std::filesystem::path directory;
};
