// A holder whose lock was broken as abandoned (it held it past the stale
// age, say behind a keyring prompt) must not, when it finally lets go,
// remove the lock that the next holder made meanwhile: else a third party
// gets the lock while the second still holds it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "shared-signin/src/device_lock.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(SigninLockTakeover, LateReleaseOfABrokenLockLeavesTheNewHoldersLock) {
  char tmpl[] = "/tmp/review-lock.XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path dir = fs::path(tmpl) / "shared";

  auto first = vorlu::signin::acquire_device_lock(dir, 0s);
  ASSERT_TRUE(first);
  // The first holder is still at work, but its file looks abandoned.
  const fs::path file = first->path();
  struct utimbuf old_times {};
  old_times.actime = old_times.modtime = ::time(nullptr) - 60;
  ASSERT_EQ(::utime(file.c_str(), &old_times), 0);

  auto second = vorlu::signin::acquire_device_lock(dir, 2s);
  ASSERT_TRUE(second) << "the abandoned lock was not broken";

  {
    // The first holder lets go at last.
    vorlu::signin::DeviceLock late(std::move(*first));
  }
  EXPECT_TRUE(fs::exists(file)) << "the first holder removed the second holder's lock";
  auto third = vorlu::signin::acquire_device_lock(dir, 0s);
  EXPECT_FALSE(third) << "a third holder got the lock while the second still holds it";

  third = std::unexpected(vorlu::signin::LockError{vorlu::signin::LockError::Kind::Io, {}});
  second = std::unexpected(vorlu::signin::LockError{vorlu::signin::LockError::Kind::Io, {}});
  std::error_code ec;
  fs::remove_all(tmpl, ec);
}

}  // namespace
