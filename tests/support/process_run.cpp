// Child processes for tests, on the shared child harness: one result per
// child, the whole group killed once it has ended or run out of time.
#include "tests/support/process_run.hpp"

#include <filesystem>

namespace vorlu::test {

std::string self_exe() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const EnvOverrides& env) {
  if (argv.empty()) return;
  const std::vector<std::string> args(argv.begin() + 1, argv.end());
  (void)child_.start(args, env, argv[0], SharedSignin::AsInherited);
}

std::string ChildProcess::out() const { return child_.stdout_bytes(); }

std::string ChildProcess::err() const { return started() ? child_.stderr_bytes() : child_.error(); }

bool ChildProcess::wait_for_err(std::string_view needle, std::chrono::milliseconds timeout) const {
  return child_.wait_for_stderr_text(needle, timeout);
}

ProcessResult ChildProcess::finish(std::optional<ExitStatus> status, bool timed_out) {
  // The group too: helpers the child started must not outlive the test.
  const auto ended = child_.terminate(std::chrono::milliseconds(0));
  if (!status) status = ended;
  child_.wait_output_end(std::chrono::seconds(2));
  ProcessResult r;
  r.timed_out = timed_out;
  if (status) {
    r.exit_code = status->code;
    r.signal = status->signal;
  }
  r.out = out();
  r.err = err();
  result_ = r;
  return r;
}

ProcessResult ChildProcess::wait(std::chrono::milliseconds timeout) {
  if (result_) return *result_;
  if (!started()) return finish(std::nullopt, false);
  auto status = child_.wait_exit(timeout);
  return finish(status, !status.has_value());
}

ProcessResult ChildProcess::stop(std::chrono::milliseconds grace) {
  if (result_) return *result_;
  if (!started()) return finish(std::nullopt, false);
  return finish(child_.terminate(grace), false);
}

ProcessResult run_process(const std::vector<std::string>& argv, const EnvOverrides& env,
                          std::chrono::milliseconds timeout) {
  ChildProcess child(argv, env);
  return child.wait(timeout);
}

}  // namespace vorlu::test
