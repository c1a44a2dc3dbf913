// The desktop program as a child of a test: posix_spawn into a group of its
// own, one thread reading both pipes into lines, bounded waits on both.
#include "tests/support/shell_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Spawns a program in a process group of its own, drains its standard output and error on one
// background thread, and lets a test wait for lines, text or the exit. start() builds environment,
// arguments and pipes, then hands the read ends to read_loop(), which fills out_ and err_ under
// mu_ and wakes waiters through cv_. The exit status takes another path: reap() asks waitpid() on
// the caller's thread and keeps the answer in status_, which mu_ does not guard, so the calls that
// reap belong on one thread. Teardown kills the group first and joins the reader second.
extern char** environ;

namespace vorlu::test {
namespace {

using Clock = std::chrono::steady_clock;

// Resetting the variable to -1 makes a second close of it do nothing. read_loop() also relies on
// the -1, because poll() skips negative descriptors.
void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) {
    if (!out.empty()) out += '\n';
    out += l;
  }
  return out;
}

// The text is copied into the lambda, so the predicate does not depend on the caller's view
// staying alive. An empty substring matches every line.
LinePredicate containing(std::string_view substring) {
  return [s = std::string(substring)](std::string_view line) { return line.find(s) != std::string_view::npos; };
}

// Exit code 3 gives {3, 0} and death by SIGKILL gives {-1, 9}. Anything else gives {-1, 0}, for
// which neither exited() nor signaled() holds.
ExitStatus decode(int wstatus) {
  if (WIFEXITED(wstatus)) return {WEXITSTATUS(wstatus), 0};
  if (WIFSIGNALED(wstatus)) return {-1, WTERMSIG(wstatus)};
  return {};
}

}  // namespace

std::string ShellChild::default_program() {
  const char* dir = std::getenv("VORLU_BUILD_DIR");
  // A variable that is set but empty counts as unset. With no compiled-in folder either, the
  // result is an empty string, which start() reports as an error.
  if (dir != nullptr && *dir != '\0') return std::string(dir) + "/vorlu-kb";
#ifdef VORLU_TEST_BINARY_DIR
  return std::string(VORLU_TEST_BINARY_DIR) + "/vorlu-kb";
#else
  return std::string();
#endif
}

ShellChild::~ShellChild() {
  // Killing the group first closes its ends of the pipes, so the reader can normally finish by
  // itself. The join must still follow, since destroying a joinable std::thread ends the whole
  // test program.
  terminate();
  join_reader();
}

bool ShellChild::start(const std::vector<std::string>& args, const EnvOverrides& env, std::string program,
                       SharedSignin signin) {
  // pid_ keeps its value after the child has ended, so one object starts at most one child. A
  // failed start leaves it at -1 and may be tried again.
  if (pid_ > 0) {
    error_ = "already started";
    return false;
  }
  if (program.empty()) program = default_program();
  if (program.empty()) {
    error_ = "VORLU_BUILD_DIR is not set";
    return false;
  }
  // The name is taken as a path, here and in posix_spawn(), with no search through PATH.
  if (access(program.c_str(), X_OK) != 0) {
    error_ = program + ": " + std::strerror(errno);
    return false;
  }
  const char* echo = std::getenv("VORLU_TEST_ECHO_CHILD");
  echo_ = echo != nullptr && std::string_view(echo) == "1";

  EnvOverrides all;
  // The default goes in first so that an entry of the same name in `env` comes later and wins.
  if (signin == SharedSignin::Off) all.emplace_back("VORLU_SHARED_SIGNIN", "0");
  all.insert(all.end(), env.begin(), env.end());
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool overridden = false;
    // Inherited entries with an overridden name are dropped, whether they get a new value or are
    // to be unset, so the child never sees both the old and the new one.
    for (const auto& kv : all) overridden = overridden || kv.first == name;
    if (!overridden) env_text.push_back(std::move(entry));
  }
  // The last override of a name wins.
  for (std::size_t i = 0; i < all.size(); ++i) {
    bool later = false;
    for (std::size_t j = i + 1; j < all.size(); ++j) later = later || all[j].first == all[i].first;
    // An empty optional that comes last adds nothing. With A=1 inherited and the overrides {A,
    // "2"}, {A, nullopt}, the child has no A at all.
    if (!later && all[i].second) env_text.push_back(all[i].first + "=" + *all[i].second);
  }
  std::vector<char*> envp;
  // These pointers lead into the strings of env_text, which must not change from here until the
  // spawn.
  for (auto& s : env_text) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argp;
  for (auto& s : argv) argp.push_back(s.data());
  argp.push_back(nullptr);

  int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  // Close-on-exec keeps the original pipe ends out of the child. The copies that dup2 puts on
  // descriptors 1 and 2 lose the flag and survive.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0 || pipe2(stop_pipe_, O_CLOEXEC) != 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    // Pipes that were never opened are still -1 here, and close_fd() passes over them.
    for (int* fd : {&out_pipe[0], &out_pipe[1], &err_pipe[0], &err_pipe[1], &stop_pipe_[0], &stop_pipe_[1]}) close_fd(*fd);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A fresh signal state too: the test runner may block or ignore some.
  sigset_t none, all_signals;
  sigemptyset(&none);
  sigfillset(&all_signals);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all_signals);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Group 0 means that the child's own pid becomes its group id, which is why terminate() can
  // signal -pid_.
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argp[0], &actions, &attr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent has to give up its write ends, or the reader would not see end of file even after
  // the child is gone.
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  // posix_spawn() returns the error number itself, so the message is made from rc and not from
  // errno.
  if (rc != 0) {
    error_ = program + ": " + std::strerror(rc);
    for (int* fd : {&out_pipe[0], &err_pipe[0], &stop_pipe_[0], &stop_pipe_[1]}) close_fd(*fd);
    return false;
  }
  pid_ = pid;
  {
    std::lock_guard lock(mu_);
    out_ = {};
    err_ = {};
  }
  // The reader takes over both read ends and closes them itself. The stop pipe stays with the
  // object until join_reader() is done.
  reader_ = std::thread([this, o = out_pipe[0], e = err_pipe[0], s = stop_pipe_[0]] { read_loop(o, e, s); });
  return true;
}

// Called with mu_ held. With "ab" left in partial, the chunk "c\r\nde\nf" adds the lines "abc" and
// "de" and leaves "f", while bytes gets the chunk unchanged.
void ShellChild::take(Stream& s, const char* data, std::size_t n, const char* tag) {
  s.bytes.append(data, n);
  s.partial.append(data, n);
  std::size_t start = 0;
  for (std::size_t nl; (nl = s.partial.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string line = s.partial.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (echo_) std::fprintf(stderr, "[child %s] %s\n", tag, line.c_str());
    s.lines.push_back(std::move(line));
  }
  s.partial.erase(0, start);
}

void ShellChild::read_loop(int out_fd, int err_fd, int stop_fd) {
  int fds[2] = {out_fd, err_fd};
  char buf[8192];
  while (fds[0] >= 0 || fds[1] >= 0) {
    // A stream that has ended stays in the array as -1. poll() ignores it and reports no events
    // for it.
    pollfd p[3] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}, {stop_fd, POLLIN, 0}};
    if (poll(p, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[2].revents != 0) break;
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, a hangup too: what is still buffered comes out first, then
      // read() returns 0 and the stream is closed.
      if (fds[i] < 0 || p[i].revents == 0) continue;
      const ssize_t n = read(fds[i], buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      std::lock_guard lock(mu_);
      Stream& s = i == 0 ? out_ : err_;
      if (n > 0) {
        take(s, buf, static_cast<std::size_t>(n), i == 0 ? "out" : "err");
      } else {
        close_fd(fds[i]);
      }
      cv_.notify_all();
    }
  }
  std::lock_guard lock(mu_);
  for (Stream* s : {&out_, &err_}) {
    if (!s->partial.empty()) s->lines.push_back(std::move(s->partial));
    s->partial.clear();
    // Both streams are marked ended together, after the loop. A waiter on one stream therefore
    // does not give up while the other is still open.
    s->ended = true;
  }
  for (int& fd : fds) close_fd(fd);
  cv_.notify_all();
}

std::vector<std::string> ShellChild::stdout_lines() const {
  std::lock_guard lock(mu_);
  return out_.lines;
}
std::vector<std::string> ShellChild::stderr_lines() const {
  std::lock_guard lock(mu_);
  return err_.lines;
}
std::string ShellChild::stdout_text() const { return join_lines(stdout_lines()); }
std::string ShellChild::stderr_text() const { return join_lines(stderr_lines()); }
std::string ShellChild::stdout_bytes() const {
  std::lock_guard lock(mu_);
  return out_.bytes;
}
std::string ShellChild::stderr_bytes() const {
  std::lock_guard lock(mu_);
  return err_.bytes;
}
bool ShellChild::wait_for_stderr_text(std::string_view needle, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  // The search covers unfinished lines as well. It does not look at ended, so a needle that never
  // comes takes the whole timeout.
  return cv_.wait_for(lock, timeout, [&] { return err_.bytes.find(needle) != std::string::npos; });
}
bool ShellChild::wait_output_end(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, timeout, [&] { return out_.ended && err_.ended; });
}

std::optional<std::string> ShellChild::wait_line(const Stream& s, const LinePredicate& match,
                                                   std::chrono::milliseconds timeout, std::size_t from) const {
  const auto deadline = Clock::now() + timeout;
  std::unique_lock lock(mu_);
  // `next` survives the wakeups, so each line is tested once. The predicate runs with mu_ held and
  // must not call this object's output accessors, which lock the same mutex.
  std::size_t next = from;
  for (;;) {
    for (; next < s.lines.size(); ++next)
      if (match(s.lines[next])) return s.lines[next];
    if (s.ended) return std::nullopt;
    // A line may arrive just as time runs out. With three lines tested and a fourth present at the
    // deadline, 3 < 4 sends the loop round once more.
    if (cv_.wait_until(lock, deadline) == std::cv_status::timeout && next >= s.lines.size()) return std::nullopt;
  }
}

std::optional<std::string> ShellChild::wait_for_stderr_line(const LinePredicate& match,
                                                              std::chrono::milliseconds timeout,
                                                              std::size_t from) const {
  return wait_line(err_, match, timeout, from);
}
std::optional<std::string> ShellChild::wait_for_stderr_line(std::string_view substring,
                                                              std::chrono::milliseconds timeout,
                                                              std::size_t from) const {
  return wait_line(err_, containing(substring), timeout, from);
}
std::optional<std::string> ShellChild::wait_for_stdout_line(const LinePredicate& match,
                                                              std::chrono::milliseconds timeout,
                                                              std::size_t from) const {
  return wait_line(out_, match, timeout, from);
}
std::optional<std::string> ShellChild::wait_for_stdout_line(std::string_view substring,
                                                              std::chrono::milliseconds timeout,
                                                              std::size_t from) const {
  return wait_line(out_, containing(substring), timeout, from);
}

bool ShellChild::reap(bool block) {
  // waitpid() hands out a child's status once, so the first answer is kept and later calls return
  // from here.
  if (status_) return true;
  if (pid_ <= 0) return false;
  int wstatus = 0;
  for (;;) {
    const pid_t r = waitpid(pid_, &wstatus, block ? 0 : WNOHANG);
    if (r == pid_) {
      status_ = decode(wstatus);
      return true;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {  // reaped elsewhere: the status is lost, the child is gone
      status_ = ExitStatus{};
      return true;
    }
    return false;
  }
}

bool ShellChild::running() { return pid_ > 0 && !reap(false); }

std::optional<ExitStatus> ShellChild::wait_exit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = Clock::now() + timeout;
  // The child is checked before the clock, so a timeout of zero still notices one that has already
  // ended.
  while (!reap(false)) {
    if (Clock::now() >= deadline) return std::nullopt;
    usleep(20'000);
  }
  return status_;
}

std::optional<ExitStatus> ShellChild::terminate(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return std::nullopt;
  if (!reap(false)) {
    kill(-pid_, SIGTERM);
    if (!wait_exit(grace)) {
      kill(-pid_, SIGKILL);
      // Blocking is acceptable here because SIGKILL cannot be caught or ignored.
      reap(true);
    }
  }
  // Helpers of the program (web processes, a second instance) may outlive
  // it in its group; none of them may stay behind the test.
  kill(-pid_, SIGKILL);
  return status_;
}

void ShellChild::join_reader() {
  if (!reader_.joinable()) return;
  {
    // Output still buffered in the pipes is read first; a pipe held open
    // by a process outside the group must not keep the test waiting.
    std::unique_lock lock(mu_);
    // The lock is released at the end of this block, before the join, because read_loop() needs
    // mu_ for its last step.
    cv_.wait_for(lock, std::chrono::seconds(2), [&] { return out_.ended && err_.ended; });
  }
  if (stop_pipe_[1] >= 0) {
    const char c = 0;
    // One byte makes poll() return in a reader that is still waiting. If the reader has already
    // finished, the byte stays unread and the join returns at once.
    [[maybe_unused]] auto n = write(stop_pipe_[1], &c, 1);
  }
  reader_.join();
  // Closed only after the join, since until then the reader may still be polling this descriptor.
  close_fd(stop_pipe_[0]);
  close_fd(stop_pipe_[1]);
}

}  // namespace vorlu::test
