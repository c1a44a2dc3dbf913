// Test helpers for the sign-in tests: a private scratch directory and
// environment variables that are put back as they were when the test ends.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "tests/support/env_guard.hpp"

namespace vorlu::signin::testing {

using vorlu::test::EnvGuard;

class ScratchDir {
 public:
  ScratchDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/signin-test.XXXXXX";
    char* made = ::mkdtemp(tmpl.data());
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = made;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets a file's modification time to `offset_s` seconds from now.
inline bool set_mtime_from_now(const std::filesystem::path& p, long offset_s) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  timespec times[2] = {now, now};
  times[1].tv_sec += offset_s;
  return ::utimensat(AT_FDCWD, p.c_str(), times, 0) == 0;
}

}  // namespace vorlu::signin::testing
