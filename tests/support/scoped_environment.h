// Sets or removes environment variables for one test and puts them back afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Each Set saves the variable's present value, or its absence, before changing it, and the
// destructor replays those records.
class ScopedEnvironment {
  public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void Set(const char* name, std::optional<std::string> value) {
        const char* old = std::getenv(name);
        saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        Apply(name, value);
    }

    ~ScopedEnvironment() {
        // Newest first, so a variable set twice ends where it began: going from A to B to C saves
        // A, B and restores B, then A.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            Apply(it->first.c_str(), it->second);
        }
    }

  private:
    static void Apply(const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};
