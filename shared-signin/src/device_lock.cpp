// The device lock protocol: exclusive creation of "device.lock", polling while
// someone else holds it, and breaking it once its holder must have died.
#include "shared-signin/src/device_lock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

#include "shared-signin/src/fd.hpp"
#include "shared-signin/src/shared_dir.hpp"

namespace vorlu::signin {
namespace {

// True when the lock file's modification time lies more than kLockStaleAge in
// the past by the wall clock; a time in the future is never stale.
bool is_abandoned(int dir_fd) {
  struct stat st{};
  if (::fstatat(dir_fd, kDeviceLockFile.data(), &st, 0) != 0) return false;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  using std::chrono::nanoseconds;
  using std::chrono::seconds;
  auto mtime = seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec);
  auto wall = seconds(now.tv_sec) + nanoseconds(now.tv_nsec);
  if (mtime > wall) return false;
  return wall - mtime > kLockStaleAge;
}

void write_pid(int fd) {
  std::string text = std::to_string(::getpid()) + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

DeviceLock::~DeviceLock() { release(); }

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : path_(std::move(other.path_)), file_(std::move(other.file_)), armed_(std::exchange(other.armed_, false)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::move(other.path_);
    file_ = std::move(other.file_);
    armed_ = std::exchange(other.armed_, false);
  }
  return *this;
}

void DeviceLock::release() noexcept {
  if (!armed_) return;
  armed_ = false;
  struct stat own{};
  struct stat at_path{};
  // Ours is gone (no links left) or another file stands at the path: a
  // contender broke the lock and holds it now.
  if (::fstat(file_.get(), &own) != 0 || own.st_nlink == 0) {
    file_.reset();
    return;
  }
  if (::lstat(path_.c_str(), &at_path) == 0 && at_path.st_dev == own.st_dev && at_path.st_ino == own.st_ino)
    ::unlink(path_.c_str());
  file_.reset();
}

std::expected<DeviceLock, LockError> acquire_device_lock(const std::filesystem::path& dir,
                                                         std::chrono::nanoseconds timeout) {
  auto dfd = open_shared_dir(dir, true);
  if (!dfd) return std::unexpected(LockError{LockError::Kind::Io, std::move(dfd.error())});
  // Owner only; a directory of someone else's stays as it is.
  (void)::fchmod(dfd->get(), 0700);

  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    UniqueFd fd(::openat(dfd->get(), kDeviceLockFile.data(),
                         O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (fd) {
      write_pid(fd.get());
      return DeviceLock(dir / kDeviceLockFile, std::move(fd));
    }
    int err = errno;
    if (err == EINTR) continue;
    if (err != EEXIST) return std::unexpected(LockError{LockError::Kind::Io, errno_text(err)});
    if (is_abandoned(dfd->get())) {
      if (::unlinkat(dfd->get(), kDeviceLockFile.data(), 0) == 0 || errno == ENOENT) continue;
    }
    if (std::chrono::steady_clock::now() - start >= timeout) {
      return std::unexpected(LockError{LockError::Kind::TimedOut, {}});
    }
    std::this_thread::sleep_for(kLockPollInterval);
  }
}

}  // namespace vorlu::signin
