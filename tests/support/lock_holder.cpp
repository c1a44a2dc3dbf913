// The lock-holding child: a shell that creates the lock file and removes it later.
#include "tests/support/lock_holder.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>

extern char** environ;

namespace vorlu::test {

LockHolder::LockHolder(const std::filesystem::path& dir, std::chrono::seconds hold) : hold_(hold) {
  const std::filesystem::path lock = dir / "device.lock";
  const std::string script =
      "mkdir -p \"$1\" && (set -C; echo $$ > \"$1/device.lock\") || exit 1; "
      "sleep \"$2\"; rm -f \"$1/device.lock\"";
  const std::string dir_text = dir.string();
  const std::string seconds = std::to_string(hold.count());
  const char* argv[] = {"/bin/sh", "-c", script.c_str(), "sh", dir_text.c_str(), seconds.c_str(), nullptr};
  // Its own process group, so that ending it also ends its sleep.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  const int rc = posix_spawn(&pid_, "/bin/sh", nullptr, &attr, const_cast<char* const*>(argv), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    pid_ = -1;
    return;
  }
  lock_ = lock;
  for (int i = 0; i < 200 && !holding_; ++i) {
    std::error_code ec;
    holding_ = std::filesystem::exists(lock, ec);
    if (!holding_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void LockHolder::wait() {
  if (pid_ <= 0) return;
  const auto deadline = std::chrono::steady_clock::now() + hold_ + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

LockHolder::~LockHolder() {
  if (pid_ <= 0) return;
  kill(-pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  // Ended early: its lock file would otherwise stay behind for 20 s.
  std::error_code ec;
  std::filesystem::remove(lock_, ec);
}

}  // namespace vorlu::test
