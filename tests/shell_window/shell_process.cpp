// Child process handling for the shell's end-to-end tests.
#include "tests/shell_window/shell_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace vorlu::test {
namespace {

// Runs the shell as a child process with its output sent to files. The constructor forks and
// executes the program, wait() polls for its end and keeps the status, and stop(), which the
// destructor also calls, ends a child that is still running. The text getters read the files
// afresh on each call, so before the child has ended they may return only part of the output; a
// file that cannot be opened reads as empty.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::string shell_program() {
  const char* dir = std::getenv("VORLU_BUILD_DIR");
  return std::string(dir ? dir : VORLU_TEST_BINARY_DIR) + "/vorlu-kb";
}

std::string output_dir(const std::string& test) {
  const char* dir = std::getenv("VORLU_BUILD_DIR");
  const std::string path = std::string(dir ? dir : VORLU_TEST_BINARY_DIR) + "/test-output/" + test;
  std::filesystem::create_directories(path);
  return path;
}

ShellProcess::ShellProcess(ShellRun run)
    : out_path_(run.output_dir + "/" + run.name + ".stdout.txt"),
      err_path_(run.output_dir + "/" + run.name + ".stderr.txt") {
  const std::string program = shell_program();
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), run.args.begin(), run.args.end());
  // The close-on-exec flag does not carry over to dup2's copies, so the program keeps just its
  // standard output and error.
  const int out = ::open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = ::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  pid_ = ::fork();
  if (pid_ == 0) {
    // Applied after the fork, so the test's own environment stays unchanged.
    for (const auto& [name, value] : run.env) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  if (out >= 0) ::close(out);
  if (err >= 0) ::close(err);
}

ShellProcess::~ShellProcess() { stop(); }

// Once waitpid has reaped the child it cannot report it again, so the status is kept for later
// calls. The result is also nullopt when no child was started or waitpid fails, not just on
// time-out.
std::optional<int> ShellProcess::wait(std::chrono::milliseconds limit) {
  if (status_) return status_;
  if (pid_ <= 0) return std::nullopt;
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      status_ = status;
      return status_;
    }
    if (r < 0) return std::nullopt;
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void ShellProcess::stop(std::chrono::milliseconds grace) {
  // A reaped child's pid may already belong to another process, so no signal is sent once the
  // status is known.
  if (pid_ <= 0 || status_) return;
  ::kill(pid_, SIGTERM);
  if (wait(grace)) return;
  ::kill(pid_, SIGKILL);
  // Reaps the killed child, which would otherwise stay behind as a zombie.
  wait(std::chrono::seconds(5));
}

std::string ShellProcess::stdout_text() const { return read_file(out_path_); }
std::string ShellProcess::stderr_text() const { return read_file(err_path_); }

}  // namespace vorlu::test
