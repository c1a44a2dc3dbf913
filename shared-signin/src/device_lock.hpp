// The device lock: a file in the shared directory whose exclusive creation
// lets one sign-in operation at a time, in any process or thread, read or
// change the shared sign-in record.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "shared-signin/src/fd.hpp"

namespace vorlu::signin {

// Age after which a lock file counts as abandoned by a holder that died.
inline constexpr std::chrono::seconds kLockStaleAge{20};
// Pause between two attempts on a taken lock.
inline constexpr std::chrono::milliseconds kLockPollInterval{40};

struct LockError {
  enum class Kind : std::uint8_t { TimedOut, Io };
  Kind kind;
  std::string message;  // the system's message for Io; empty for TimedOut
};

// The guard of a taken lock: removes the lock file when it ends, but only
// while the file at its path is still the one it created. A holder that kept
// the lock past the stale age may have lost it to a contender; its late
// release must leave the contender's file alone.
class DeviceLock {
 public:
  // `file` is the descriptor of the lock file just created at `path`; it is
  // kept open so that its inode cannot be reused by a successor's file.
  DeviceLock(std::filesystem::path path, UniqueFd file)
      : path_(std::move(path)), file_(std::move(file)), armed_(true) {}
  ~DeviceLock();
  DeviceLock(DeviceLock&& other) noexcept;
  DeviceLock& operator=(DeviceLock&& other) noexcept;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

  const std::filesystem::path& path() const { return path_; }
  bool armed() const { return armed_; }

 private:
  void release() noexcept;

  std::filesystem::path path_;
  UniqueFd file_;
  bool armed_ = false;
};

// Takes the lock in dir (creating dir as needed), waiting up to `timeout` for
// a holder to let go. A lock file older than kLockStaleAge is broken at once.
std::expected<DeviceLock, LockError> acquire_device_lock(const std::filesystem::path& dir,
                                                         std::chrono::nanoseconds timeout);

}  // namespace vorlu::signin
