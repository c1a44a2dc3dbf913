// posix_spawn wrapper with RAII for the spawn attributes and file actions.
#include "src/commands/child_process.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

extern char** environ;

namespace vorlu::shell {
namespace {

// One posix_spawn object (file actions or attributes), destroyed with its
// owner when its initialisation succeeded.
template <typename T, int (*Init)(T*), int (*Destroy)(T*)>
class SpawnObject {
 public:
  SpawnObject() { ok_ = Init(&object_) == 0; }
  ~SpawnObject() {
    if (ok_) Destroy(&object_);
  }
  SpawnObject(const SpawnObject&) = delete;
  SpawnObject& operator=(const SpawnObject&) = delete;
  bool ok() const { return ok_; }
  T* get() { return &object_; }

 private:
  T object_{};
  bool ok_ = false;
};

using SpawnActions =
    SpawnObject<posix_spawn_file_actions_t, posix_spawn_file_actions_init, posix_spawn_file_actions_destroy>;
using SpawnAttributes = SpawnObject<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

}  // namespace

std::expected<pid_t, int> start_child(const ChildSpec& spec) {
  SpawnActions actions;
  SpawnAttributes attributes;
  if (!actions.ok() || !attributes.ok()) return std::unexpected(ENOMEM);
  // Only the standard streams pass: descriptors that a library or the web
  // engine opened without close-on-exec stay with this process.
  if (int rc = posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1))
    return std::unexpected(rc);
  if (spec.quiet) {
    if (int rc = posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0))
      return std::unexpected(rc);
    if (int rc = posix_spawn_file_actions_adddup2(actions.get(), STDOUT_FILENO, STDERR_FILENO))
      return std::unexpected(rc);
  }
  // The child starts with the usual signal state whatever the toolkit's
  // threads have blocked or ignored (SIGPIPE in particular).
  sigset_t empty_mask, defaults;
  sigemptyset(&empty_mask);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigmask(attributes.get(), &empty_mask);
  posix_spawnattr_setsigdefault(attributes.get(), &defaults);
  posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.reserve(spec.args.size() + 2);
  const std::string& argv0 = spec.argv0.empty() ? spec.program : spec.argv0;
  argv.push_back(const_cast<char*>(argv0.c_str()));
  for (const auto& a : spec.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc = spec.search_path
               ? posix_spawnp(&pid, spec.program.c_str(), actions.get(), attributes.get(), argv.data(), environ)
               : posix_spawn(&pid, spec.program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
  if (rc != 0) return std::unexpected(rc);
  return pid;
}

std::expected<int, int> wait_child(pid_t pid) {
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, 0) == pid) return status;
    if (errno != EINTR) return std::unexpected(errno);
  }
}

std::expected<int, int> wait_child_at_most(pid_t pid, std::chrono::milliseconds limit) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto pause = 1ms;
  for (;;) {
    int status = 0;
    pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) return status;
    if (got < 0 && errno != EINTR) return std::unexpected(errno);
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  return wait_child(pid);
}

void release_child(pid_t pid) {
  try {
    std::thread([pid] { (void)wait_child(pid); }).detach();
  } catch (const std::system_error&) {
    // Without a thread the child is reaped by nobody until this process
    // ends; it still runs, which is what the caller asked for.
  }
}

}  // namespace vorlu::shell
