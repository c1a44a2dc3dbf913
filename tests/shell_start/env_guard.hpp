// Sets and clears environment variables for one test and restores them after.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Saves and clears the named variables when built, and puts the saved state back when destroyed,
// also when a test returns early.
class EnvGuard {
 public:
  explicit EnvGuard(std::vector<std::string> names) {
    for (auto& name : names) {
      const char* v = std::getenv(name.c_str());
      // nullopt records that the variable was unset, which an empty value is not; the destructor
      // needs the difference.
      saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
      ::unsetenv(name.c_str());
    }
  }
  ~EnvGuard() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  // A copy would restore the same variables a second time.
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

  // nullopt leaves the variable unset.
  static void put(const std::string& name, const std::optional<std::string>& value) {
    // Nothing is saved here, so only names given to the constructor are restored.
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};
