// The shell as a child process of a test: started with its own environment
// changes, standard output and error captured to files, ended on request or
// when the test object goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorlu::test {

struct ShellRun {
  std::vector<std::string> args;  // after the program path
  // name, value; a value of nullopt removes the variable.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  std::string output_dir;  // stdout.txt and stderr.txt go here, prefixed with `name`
  std::string name = "shell";
};

class ShellProcess {
 public:
  explicit ShellProcess(ShellRun run);
  ~ShellProcess();
  ShellProcess(const ShellProcess&) = delete;
  ShellProcess& operator=(const ShellProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // The exit status as waitpid gives it, or nullopt on time-out.
  std::optional<int> wait(std::chrono::milliseconds limit);
  // SIGTERM, then SIGKILL after `grace`; reaps the child.
  void stop(std::chrono::milliseconds grace = std::chrono::seconds(3));

  std::string stdout_text() const;
  std::string stderr_text() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string out_path_, err_path_;
};

// Path of the built program.
std::string shell_program();

// The test's output folder (created): $VORLU_BUILD_DIR/test-output/<test>.
std::string output_dir(const std::string& test);

}  // namespace vorlu::test
