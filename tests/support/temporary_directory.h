// A fresh private directory for one test (or one run of a benchmark), removed with everything
// in it at the end. Nothing can go on without it, so when it cannot be made the program says
// why and ends there, instead of failing later on a path that does not exist.
#pragma once

#include <filesystem>
#include <string>

class TemporaryDirectory {
  public:
    // prefix: the start of its name in the system's temporary directory ($TMPDIR or /tmp).
    explicit TemporaryDirectory(const std::string& prefix);
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& Path() const { return path; }

  private:
    std::filesystem::path path;
};
