// Runs a program as a child process and collects what it printed:
//
//   auto r = vorlu::test::run_process({"/path/vorlu-kb", "--vorlu-signout"},
//                                     {{"VORLU_SHARED_SIGNIN", "0"}}, std::chrono::seconds(20));
//   EXPECT_EQ(r.exit_code, 0); EXPECT_EQ(r.out, "...\n");
//
// The child inherits the environment, with the given variables set (an empty
// optional unsets one). A child still running at the time limit is killed
// (with its process group) and reported with timed_out.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorlu::test {

struct ProcessResult {
  int exit_code = -1;     // -1 when it did not exit normally
  int signal = 0;         // the signal that ended it, if any
  bool timed_out = false;
  std::string out;
  std::string err;
};

ProcessResult run_process(const std::vector<std::string>& argv,
                          const std::vector<std::pair<std::string, std::optional<std::string>>>& env,
                          std::chrono::milliseconds timeout);

// The running test program itself, for tests that re-run it as a child.
std::string self_exe();

}  // namespace vorlu::test
