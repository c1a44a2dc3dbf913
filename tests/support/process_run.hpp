// Runs a program as a child process and collects what it printed:
//
//   auto r = vorlu::test::run_process({"/path/vorlu-kb", "--vorlu-signout"},
//                                     {{"VORLU_SHARED_SIGNIN", "0"}}, std::chrono::seconds(20));
//   EXPECT_EQ(r.exit_code, 0); EXPECT_EQ(r.out, "...\n");
//
// Or keeps one running beside the test:
//
//   vorlu::test::ChildProcess shell({program, address}, {});
//   ASSERT_TRUE(shell.wait_for_err("start: own sign-in", std::chrono::seconds(10)));
//   auto r = shell.stop(std::chrono::seconds(3));  // SIGTERM, then SIGKILL
//
// The child inherits the environment, with the given variables set (an empty
// optional unsets one). It runs in a process group of its own; a child that
// outlives its time is killed with its whole group.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/shell_process.hpp"

namespace vorlu::test {

struct ProcessResult {
  int exit_code = -1;     // -1 when it did not exit normally
  int signal = 0;         // the signal that ended it, if any
  bool timed_out = false;
  std::string out;
  std::string err;
};

// A ShellChild for any program, with the environment exactly as the test
// gives it (no sign-in default), its output taken as one text per stream.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const EnvOverrides& env);
  ~ChildProcess() = default;  // the child and its group end with it
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return child_.pid() > 0; }
  std::string out() const;
  std::string err() const;
  // Waits until the child's standard error holds `needle`.
  bool wait_for_err(std::string_view needle, std::chrono::milliseconds timeout) const;
  // Waits for the child to end by itself; kills it (timed_out) after `timeout`.
  ProcessResult wait(std::chrono::milliseconds timeout);
  // SIGTERM to its group, then SIGKILL after `grace`.
  ProcessResult stop(std::chrono::milliseconds grace);

 private:
  ProcessResult finish(std::optional<ExitStatus> status, bool timed_out);

  ShellChild child_;
  std::optional<ProcessResult> result_;
};

ProcessResult run_process(const std::vector<std::string>& argv, const EnvOverrides& env,
                          std::chrono::milliseconds timeout);

// The running test program itself, for tests that re-run it as a child.
std::string self_exe();

}  // namespace vorlu::test
