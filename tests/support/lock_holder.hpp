// Another process that holds the shared directory's device lock for a while,
// as one of the platform's other desktop applications would:
//
//   vorlu::test::LockHolder holder(dir, std::chrono::seconds(4));
//   ASSERT_TRUE(holder.holding());
//   ... the code under test finds the lock taken ...
//
// The child writes its pid into DIR/device.lock, holds it for the given
// time, then removes it. The destructor ends a child still running (and
// removes its lock file) and waits for it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>

namespace vorlu::test {

class LockHolder {
 public:
  LockHolder(const std::filesystem::path& dir, std::chrono::seconds hold);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // True once the child has created the lock file.
  bool holding() const { return holding_; }
  // Waits for the child to end by itself (bounded by the hold time plus 5 s).
  void wait();

 private:
  pid_t pid_ = -1;
  bool holding_ = false;
  std::chrono::seconds hold_;
  std::filesystem::path lock_;
};

}  // namespace vorlu::test
