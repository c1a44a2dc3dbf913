// The built desktop program run as a child of an end-to-end test, with its
// output read line by line as it comes:
//
//   vorlu::test::ShellChild shell;
//   ASSERT_TRUE(shell.start({"https://kb.vorlu.test/app/kb"})) << shell.error();
//   auto line = shell.wait_for_stderr_line("start:", std::chrono::seconds(20));
//   ASSERT_TRUE(line) << shell.stderr_text();
//   ... drive its pages ...
//   auto status = shell.terminate();       // SIGTERM, then SIGKILL; also in the destructor
//
// The program is $VORLU_BUILD_DIR/vorlu-kb (or the one of this build)
// unless another is named. It gets
// the test's environment plus VORLU_SHARED_SIGNIN=0 (so it never waits on the
// desktop's shared sign-in), then the test's own overrides (an empty optional
// unsets a variable). It leads a process group of its own, and terminate()
// signals that whole group, so helpers it started end with it. Every wait is
// bounded. With VORLU_TEST_ECHO_CHILD=1 in the environment, the child's lines
// are copied to the test's standard error as they arrive.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <utility>

namespace vorlu::test {

// name, value; an empty optional unsets the variable.
using EnvOverrides = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Whether start() turns the desktop's shared sign-in off for the child.
enum class SharedSignin { Off, AsInherited };

struct ExitStatus {
  int code = -1;   // exit code, -1 when ended by a signal
  int signal = 0;  // the signal that ended it, 0 when it exited
  bool exited() const { return code >= 0; }
  bool signaled() const { return signal != 0; }
  bool operator==(const ExitStatus&) const = default;
};

using LinePredicate = std::function<bool(std::string_view)>;

class ShellChild {
 public:
  ShellChild() = default;
  ~ShellChild();  // terminate(), then the reader threads are joined
  ShellChild(const ShellChild&) = delete;
  ShellChild& operator=(const ShellChild&) = delete;

  // $VORLU_BUILD_DIR/vorlu-kb, or vorlu-kb in the build folder this harness
  // was built in when that variable is unset.
  static std::string default_program();

  // Starts `program` (default_program() when empty) with `args`. False, with
  // error(), when it could not be started or one is already running.
  // With SharedSignin::AsInherited the child gets VORLU_SHARED_SIGNIN as the
  // test has it (and as `env` sets it).
  bool start(const std::vector<std::string>& args, const EnvOverrides& env = {}, std::string program = {},
             SharedSignin signin = SharedSignin::Off);
  const std::string& error() const { return error_; }
  pid_t pid() const { return pid_; }
  // True while the child has not been seen to end.
  bool running();

  // Lines seen so far (without their line ends); a last unterminated line
  // is added once the stream ends.
  std::vector<std::string> stdout_lines() const;
  std::vector<std::string> stderr_lines() const;
  std::string stderr_text() const;  // all of it, joined with '\n'
  std::string stdout_text() const;
  // Everything read so far, byte for byte (line ends included).
  std::string stdout_bytes() const;
  std::string stderr_bytes() const;
  // Waits until the standard error read so far holds `needle` (anywhere,
  // across line ends too).
  bool wait_for_stderr_text(std::string_view needle, std::chrono::milliseconds timeout) const;
  // Waits until both streams have ended (all the child wrote has been read);
  // false when they are still open after `timeout`.
  bool wait_output_end(std::chrono::milliseconds timeout) const;

  // The first line at index >= `from` that matches, waiting up to `timeout`
  // for it to arrive; nullopt when none came (or the stream ended without).
  std::optional<std::string> wait_for_stderr_line(const LinePredicate& match, std::chrono::milliseconds timeout,
                                                  std::size_t from = 0) const;
  std::optional<std::string> wait_for_stderr_line(std::string_view substring, std::chrono::milliseconds timeout,
                                                  std::size_t from = 0) const;
  std::optional<std::string> wait_for_stdout_line(const LinePredicate& match, std::chrono::milliseconds timeout,
                                                  std::size_t from = 0) const;
  std::optional<std::string> wait_for_stdout_line(std::string_view substring, std::chrono::milliseconds timeout,
                                                  std::size_t from = 0) const;

  // How the child ended, if it ended within `timeout` (it is left running
  // otherwise). Once known, the status is kept and returned again.
  std::optional<ExitStatus> wait_exit(std::chrono::milliseconds timeout);
  // SIGTERM to the whole group, SIGKILL to it after `grace`, and the child
  // reaped; what is left of the group is killed as well. Returns how the
  // child ended (nullopt when none was started).
  std::optional<ExitStatus> terminate(std::chrono::milliseconds grace = std::chrono::seconds(3));

 private:
  struct Stream {
    std::vector<std::string> lines;
    std::string partial;
    std::string bytes;
    bool ended = false;
  };
  void read_loop(int out_fd, int err_fd, int stop_fd);
  void take(Stream& s, const char* data, std::size_t n, const char* tag);
  std::optional<std::string> wait_line(const Stream& s, const LinePredicate& match, std::chrono::milliseconds timeout,
                                       std::size_t from) const;
  bool reap(bool block);
  void join_reader();

  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  std::string error_;
  int stop_pipe_[2] = {-1, -1};
  std::thread reader_;
  bool echo_ = false;

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  Stream out_, err_;
};

}  // namespace vorlu::test
