// Child processes for tests: posix_spawn with two pipes read by a thread.
#include "tests/support/process_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace vorlu::test {

std::string self_exe() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const EnvOverrides& env) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    bool overridden = false;
    for (const auto& [k, v] : env) overridden = overridden || k == name;
    if (!overridden) env_text.push_back(std::move(entry));
  }
  for (const auto& [k, v] : env) {
    if (v) env_text.push_back(k + "=" + *v);
  }
  std::vector<char*> envp;
  for (auto& s : env_text) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& s : args) argp.push_back(s.data());
  argp.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  const int rc = posix_spawn(&pid_, argp[0], &actions, &attr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    pid_ = -1;
    close(out_pipe[0]);
    close(err_pipe[0]);
    spawn_error_ = std::string("spawn failed: ") + std::strerror(rc);
    return;
  }
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
  reader_ = std::thread([this] { read_loop(); });
}

void ChildProcess::read_loop() {
  bool out_open = true, err_open = true;
  char buf[4096];
  while (out_open || err_open) {
    pollfd fds[2] = {{out_open ? out_fd_ : -1, POLLIN, 0}, {err_open ? err_fd_ : -1, POLLIN, 0}};
    int r = poll(fds, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        std::lock_guard lock(mu_);
        (i == 0 ? out_ : err_).append(buf, static_cast<std::size_t>(n));
      } else {
        (i == 0 ? out_open : err_open) = false;
      }
      cv_.notify_all();
    }
  }
  std::lock_guard lock(mu_);
  eof_ = true;
  cv_.notify_all();
}

std::string ChildProcess::out() const {
  std::lock_guard lock(mu_);
  return out_;
}

std::string ChildProcess::err() const {
  std::lock_guard lock(mu_);
  return err_ + spawn_error_;
}

bool ChildProcess::wait_for_err(std::string_view needle, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, timeout, [&] { return err_.find(needle) != std::string::npos; });
}

ProcessResult ChildProcess::finish(bool timed_out) {
  if (result_) return *result_;
  ProcessResult r;
  r.timed_out = timed_out;
  if (pid_ > 0) {
    // The group too: helpers the child started must not outlive the test.
    kill(-pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  }
  if (reader_.joinable()) reader_.join();
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
  out_fd_ = err_fd_ = -1;
  r.out = out();
  r.err = err();
  result_ = r;
  return r;
}

ProcessResult ChildProcess::wait(std::chrono::milliseconds timeout) {
  if (result_ || pid_ <= 0) return finish(false);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    pid_t w = waitpid(pid_, &status, WNOHANG);
    if (w == pid_) {
      // Ended by itself; collect what is left of its output.
      ProcessResult r;
      if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
      kill(-pid_, SIGKILL);  // anything it left running in its group
      pid_ = -1;
      {
        std::unique_lock lock(mu_);
        cv_.wait_for(lock, std::chrono::seconds(2), [&] { return eof_; });
      }
      ProcessResult rest = finish(false);
      r.out = rest.out;
      r.err = rest.err;
      result_ = r;
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return finish(true);
}

ProcessResult ChildProcess::stop(std::chrono::milliseconds grace) {
  if (result_ || pid_ <= 0) return finish(false);
  kill(-pid_, SIGTERM);
  ProcessResult r = wait(grace);
  r.timed_out = false;
  return r;
}

ChildProcess::~ChildProcess() { finish(false); }

ProcessResult run_process(const std::vector<std::string>& argv, const EnvOverrides& env,
                          std::chrono::milliseconds timeout) {
  ChildProcess child(argv, env);
  return child.wait(timeout);
}

}  // namespace vorlu::test
