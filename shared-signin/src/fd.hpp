// An owned file descriptor, closed when its owner ends, and the text by
// which a failed system call's errno reaches a sign-in error.
#pragma once

#include <unistd.h>

#include <string>
#include <system_error>
#include <utility>

namespace vorlu::signin {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// The system's description of `err`, without its number.
inline std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace vorlu::signin
