// The device lock: exclusive creation, waiting and time-outs, breaking of
// abandoned lock files, contention between threads and between processes, and
// refusal of a planted directory in the shared temporary directory.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/scratch_env.hpp"
#include "shared-signin/src/device_lock.hpp"
#include "shared-signin/src/shared_dir.hpp"

// Takes the device lock in threads, forked children and re-run copies of this program, and checks
// who gets it, when, and what is left on disk. The file device.lock is the lock: while it exists
// the lock is held, and its modification time decides whether it counts as abandoned. A lock ends
// when its guard is destroyed, which tests bring about early by assigning std::unexpected to the
// variable that holds it. Holder and the child mode below belong together: one starts the program
// with a variable set, the other answers with lines on stdout.
extern char** environ;

namespace vorlu::signin {
namespace {

using namespace std::chrono_literals;
using testing::EnvGuard;
using testing::ScratchDir;
using Clock = std::chrono::steady_clock;

constexpr const char* kChildEnv = "SIGNIN_LOCK_TEST_CHILD";

// On Linux steady_clock counts from one origin for the whole system, so a time printed by a child
// can be subtracted from one taken here.
std::int64_t mono_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// A missing file reads as an empty string, so comparing with the expected content also checks that
// the file exists.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Child mode of this very program: SIGNIN_LOCK_TEST_CHILD="DIR HOLD_MS"
// takes the lock, reports "held", holds it, and reports the monotonic time
// just after its release. Runs before the tests and exits.
[[maybe_unused]] const bool kChildRan = [] {
  // This initializer runs before main, so a child with the variable set leaves through _Exit and
  // does not start the tests a second time.
  const char* child_args = std::getenv(kChildEnv);
  if (child_args == nullptr) return false;
  std::istringstream in(child_args);
  std::string dir;
  long hold_ms = 0;
  in >> dir >> hold_ms;
  {
    auto lock = acquire_device_lock(dir, 5s);
    // Status 3 tells the parent that the lock was not obtained within 5 s, as opposed to 0 for a
    // full run.
    if (!lock) std::_Exit(3);
    std::printf("held\n");
    // stdout is a pipe here and therefore block-buffered; without the flush the parent would wait
    // for "held" while the lock is being held, and _Exit does not flush either.
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
  }
  // Comes after the inner block, whose end destroys the guard and removes the file.
  std::printf("released %lld\n", static_cast<long long>(mono_ns()));
  std::fflush(stdout);
  std::_Exit(0);
}();

class DeviceLockTest : public ::testing::Test {
 protected:
  // The path is not created by the fixture, so a test can leave that to the lock or put something
  // else there first.
  std::filesystem::path dir() const { return scratch.path() / "shared"; }
  std::filesystem::path lock_file() const { return dir() / "device.lock"; }
  ScratchDir scratch;
};

TEST_F(DeviceLockTest, CreatesDirectoryAndFileWithTheProcessId) {
  // Several missing levels, so the parents have to be created too.
  auto deep = scratch.path() / "a" / "b" / "shared";
  auto lock = acquire_device_lock(deep, 0s);
  ASSERT_TRUE(lock) << lock.error().message;
  EXPECT_TRUE(lock->armed());
  EXPECT_EQ(lock->path(), deep / "device.lock");
  EXPECT_EQ(slurp(deep / "device.lock"), std::to_string(::getpid()) + "\n");
  struct stat st{};
  ASSERT_EQ(::stat(deep.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The open mode 0777 is set by hand because the umask would otherwise narrow it at creation, and
// the test could pass without the lock doing anything.
TEST_F(DeviceLockTest, NarrowsAnExistingDirectory) {
  std::filesystem::create_directory(dir());
  ::chmod(dir().c_str(), 0777);
  auto lock = acquire_device_lock(dir(), 0s);
  ASSERT_TRUE(lock);
  struct stat st{};
  ASSERT_EQ(::stat(dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(DeviceLockTest, ReleaseRemovesTheFile) {
  {
    auto lock = acquire_device_lock(dir(), 0s);
    ASSERT_TRUE(lock);
    EXPECT_TRUE(std::filesystem::exists(lock_file()));
  }
  EXPECT_FALSE(std::filesystem::exists(lock_file()));
  // Shows that the lock can be taken again; this temporary guard releases it at the end of the
  // statement.
  EXPECT_TRUE(acquire_device_lock(dir(), 0s));
}

// Only the guard that was moved to owns the file. If the moved-from one still removed it on
// destruction, the lock would be lost while in use.
TEST_F(DeviceLockTest, MovedGuardReleasesOnce) {
  auto lock = acquire_device_lock(dir(), 0s);
  ASSERT_TRUE(lock);
  DeviceLock moved = std::move(*lock);
  EXPECT_FALSE(lock->armed());
  EXPECT_TRUE(moved.armed());
  lock = std::unexpected(LockError{});  // the moved-from guard ends here
  EXPECT_TRUE(std::filesystem::exists(lock_file()));
}

TEST_F(DeviceLockTest, ReleaseAfterSomeoneRemovedTheFileIsQuiet) {
  auto lock = acquire_device_lock(dir(), 0s);
  ASSERT_TRUE(lock);
  std::filesystem::remove(lock_file());
  // Here only that nothing fails and nothing comes back.
  lock = std::unexpected(LockError{});
  EXPECT_FALSE(std::filesystem::exists(lock_file()));
}

// The lock does not know its owner: a second attempt in the same thread waits like any stranger,
// and its time-out must leave the holder's file in place.
TEST_F(DeviceLockTest, IsNotReentrant) {
  auto first = acquire_device_lock(dir(), 0s);
  ASSERT_TRUE(first);
  auto start = Clock::now();
  auto second = acquire_device_lock(dir(), 200ms);
  auto waited = Clock::now() - start;
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, LockError::Kind::TimedOut);
  EXPECT_GE(waited, 200ms);
  EXPECT_LT(waited, 2s);
  EXPECT_TRUE(std::filesystem::exists(lock_file()));
}

TEST_F(DeviceLockTest, ZeroTimeoutTriesOnce) {
  auto first = acquire_device_lock(dir(), 0s);
  ASSERT_TRUE(first);
  auto start = Clock::now();
  auto second = acquire_device_lock(dir(), 0s);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, LockError::Kind::TimedOut);
  // The limit leaves little room for a pause between attempts.
  EXPECT_LT(Clock::now() - start, 40ms);
}

struct StaleCase {
  std::string name;
  long age_s;  // negative: in the future
  bool broken;
};

TEST_F(DeviceLockTest, BreaksOnlyLockFilesOlderThanTwentySeconds) {
  // The rows close in on the limit from both sides, 19 s and 21 s. A file dated in the future has
  // a negative age and counts as young, so a clock that was set back does not break a live lock.
  const std::vector<StaleCase> cases = {
      {"21 s old", 21, true},
      {"an hour old", 3600, true},
      {"19 s old", 19, false},
      {"fresh", 0, false},
      {"in the future", -3600, false},
      {"a little in the future", -2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(dir());
    // The content marks whose file it is: still 99999 means untouched, our own process id means
    // broken and created anew.
    std::ofstream(lock_file()) << "99999\n";
    // The sign is turned round: an age of 21 sets the time 21 s back, an age of -3600 sets it an
    // hour ahead.
    ASSERT_TRUE(testing::set_mtime_from_now(lock_file(), -c.age_s));
    // A zero time-out still breaks an abandoned lock: one attempt, no wait.
    auto lock = acquire_device_lock(dir(), 0s);
    EXPECT_EQ(lock.has_value(), c.broken);
    if (lock) {
      EXPECT_EQ(slurp(lock_file()), std::to_string(::getpid()) + "\n");
    } else {
      EXPECT_EQ(lock.error().kind, LockError::Kind::TimedOut);
      EXPECT_EQ(slurp(lock_file()), "99999\n");
      // On this branch no guard exists to remove the planted file, so it is cleared by hand for
      // the next row.
      std::filesystem::remove(lock_file());
    }
  }
}

// The file is 10 s old and at most about 13 s old when the wait ends, so it stays below the 20 s
// limit and the whole time-out has to pass.
TEST_F(DeviceLockTest, YoungLockTimesOutAfterTheFullTimeout) {
  std::filesystem::create_directories(dir());
  std::ofstream(lock_file()) << "99999\n";
  ASSERT_TRUE(testing::set_mtime_from_now(lock_file(), -10));
  auto start = Clock::now();
  auto lock = acquire_device_lock(dir(), 3s);
  auto waited = Clock::now() - start;
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::TimedOut);
  EXPECT_GE(waited, 3s);
  EXPECT_LT(waited, 4500ms);
  EXPECT_EQ(slurp(lock_file()), "99999\n");
}

// The age has to be looked at again during the wait: 19 s plus about 1 s reaches the limit well
// within the 3 s time-out.
TEST_F(DeviceLockTest, NineteenSecondLockIsWaitedForUntilItIsAbandoned) {
  std::filesystem::create_directories(dir());
  std::ofstream(lock_file()) << "99999\n";
  ASSERT_TRUE(testing::set_mtime_from_now(lock_file(), -19));
  auto start = Clock::now();
  auto lock = acquire_device_lock(dir(), 3s);
  auto waited = Clock::now() - start;
  ASSERT_TRUE(lock);
  // Not broken at once: only after the file passed 20 s of age.
  EXPECT_GE(waited, 900ms);
  EXPECT_LT(waited, 2500ms);
}

// A path that cannot become a directory is reported as Io, which callers can tell apart from a
// lock that is merely held.
TEST_F(DeviceLockTest, ParentThatIsAFileGivesIo) {
  std::ofstream(scratch.path() / "plain") << "x";
  auto lock = acquire_device_lock(scratch.path() / "plain" / "shared", 3s);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Io);
  EXPECT_FALSE(lock.error().message.empty());
}

TEST_F(DeviceLockTest, DirectoryThatIsAFileGivesIo) {
  std::ofstream(dir()) << "x";
  auto lock = acquire_device_lock(dir(), 3s);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Io);
}

TEST_F(DeviceLockTest, AbandonedLockThatCannotBeRemovedStillTimesOut) {
  // Exists, so the creation reports EEXIST; an hour old, so it counts as
  // abandoned, but a directory cannot be unlinked: the time-out bounds it.
  std::filesystem::create_directories(lock_file());
  ASSERT_TRUE(testing::set_mtime_from_now(lock_file(), -3600));
  auto start = Clock::now();
  auto lock = acquire_device_lock(dir(), 200ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::TimedOut);
  EXPECT_LT(Clock::now() - start, 2s);
}

TEST_F(DeviceLockTest, SecondThreadGetsItSoonAfterTheRelease) {
  auto first = acquire_device_lock(dir(), 0s);
  ASSERT_TRUE(first);
  std::atomic<std::int64_t> acquired_at{0};
  std::atomic<bool> ok{false};
  std::thread waiter([&] {
    auto lock = acquire_device_lock(dir(), 3s);
    acquired_at = mono_ns();
    ok = lock.has_value();
  });
  std::this_thread::sleep_for(300ms);
  // Still zero means that the waiter has not returned from its attempt, successful or not.
  EXPECT_EQ(acquired_at.load(), 0) << "the waiter got a held lock";
  // Taken before the release, so the gap covers the release as well and cannot come out negative
  // for a waiter that kept to the lock.
  std::int64_t released_at = mono_ns();
  first = std::unexpected(LockError{});
  waiter.join();
  ASSERT_TRUE(ok.load());
  auto gap = std::chrono::nanoseconds(acquired_at.load() - released_at);
  EXPECT_GE(gap, 0ns);
  // Bounds how long a waiter may sleep between two attempts.
  EXPECT_LT(gap, 150ms);
}

TEST_F(DeviceLockTest, ThreadsNeverHoldItTogether) {
  std::atomic<int> holders{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        auto lock = acquire_device_lock(dir(), 10s);
        if (!lock) {
          ++failures;
          continue;
        }
        // fetch_add returns the count before the addition, so anything but 0 means that another
        // thread was inside at that moment.
        if (holders.fetch_add(1) != 0) ++overlaps;
        std::this_thread::sleep_for(1ms);
        // Runs before the guard is destroyed at the end of the iteration, so the count covers only
        // time under the lock.
        holders.fetch_sub(1);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_FALSE(std::filesystem::exists(lock_file()));
}

// A child process of this program holding the lock for `hold_ms`.
class Holder {
 public:
  // Starts this same executable with the child variable added to a copy of the environment and its
  // stdout tied to a pipe. If the pipe or the spawn fails, the members stay in a state that line()
  // and wait() report as an empty string and -1.
  Holder(const std::filesystem::path& dir, int hold_ms) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // The child reads this with stream extraction, which stops at white space, so the directory
    // path must not contain any.
    std::string child_args = std::string(kChildEnv) + "=" + dir.string() + " " + std::to_string(hold_ms);
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
    env.push_back(child_args.data());
    env.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    if (posix_spawn(&pid_, "/proc/self/exe", &actions, nullptr, argv, env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's copy of the write end is closed just before this; if it stayed open, reading
    // would block after the child's exit instead of reaching the end.
    out_ = ::fdopen(fds[0], "r");
  }
  // Covers a test that stops early on a failed assertion: a child that was not waited for is
  // killed and reaped.
  ~Holder() {
    if (out_ != nullptr) std::fclose(out_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Blocks until the child prints a line, and gives an empty string once the pipe has ended.
  std::string line() {
    char buf[128];
    if (out_ == nullptr || std::fgets(buf, sizeof buf, out_) == nullptr) return {};
    return buf;
  }
  // Returns the exit status, or -1 when there is no child or a signal ended it. Clearing pid_
  // keeps the destructor from signalling a process id that the system may have given to another
  // process.
  int wait() {
    int status = 0;
    if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
};

TEST_F(DeviceLockTest, AnotherProcessWaitsForTheHolder) {
  std::filesystem::create_directories(dir());
  Holder child(dir(), 400);
  // Reading this line is the synchronisation: from here on the child is known to have the lock.
  ASSERT_EQ(child.line(), "held\n");
  EXPECT_TRUE(std::filesystem::exists(lock_file()));
  auto lock = acquire_device_lock(dir(), 3s);
  std::int64_t acquired_at = mono_ns();
  ASSERT_TRUE(lock);
  std::string released = child.line();
  long long released_at = 0;
  ASSERT_EQ(std::sscanf(released.c_str(), "released %lld", &released_at), 1);
  EXPECT_EQ(child.wait(), 0);
  auto gap = std::chrono::nanoseconds(acquired_at - released_at);
  EXPECT_GE(gap, 0ns) << "got the lock while the other process held it";
  EXPECT_LT(gap, 150ms);
}

TEST_F(DeviceLockTest, AnotherProcessWaitsForUs) {
  auto lock = acquire_device_lock(dir(), 0s);
  ASSERT_TRUE(lock);
  Holder child(dir(), 0);
  // Gives the child time to start and run into the held lock, well inside its own 5 s limit.
  std::this_thread::sleep_for(300ms);
  std::int64_t released_at = mono_ns();
  lock = std::unexpected(LockError{});
  ASSERT_EQ(child.line(), "held\n");
  std::int64_t seen_at = mono_ns();
  EXPECT_EQ(child.wait(), 0);
  EXPECT_LT(std::chrono::nanoseconds(seen_at - released_at), 300ms);
}

TEST_F(DeviceLockTest, ProcessesNeverHoldItTogether) {
  // Must live in a shared mapping: after fork ordinary memory is copied, and each child would
  // count only itself. It also carries failures back, since GoogleTest results recorded in a child
  // stay there.
  struct Shared {
    std::atomic<int> holders;
    std::atomic<int> overlaps;
    std::atomic<int> failures;
  };
  void* mem = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  auto* shared = new (mem) Shared{};
  std::vector<pid_t> kids;
  for (int p = 0; p < 4; ++p) {
    pid_t pid = ::fork();
    if (pid == 0) {
      // Four children with 50 rounds each make 200 acquisitions competing for one file.
      for (int i = 0; i < 50; ++i) {
        auto lock = acquire_device_lock(dir(), 10s);
        if (!lock) {
          shared->failures.fetch_add(1);
          continue;
        }
        if (shared->holders.fetch_add(1) != 0) shared->overlaps.fetch_add(1);
        ::usleep(200);
        shared->holders.fetch_sub(1);
      }
      // Ends the child here, so that it does not carry on with the parent's part of the test or
      // run its clean-up.
      std::_Exit(0);
    }
    ASSERT_GT(pid, 0);
    kids.push_back(pid);
  }
  for (pid_t k : kids) {
    int status = 0;
    ASSERT_EQ(::waitpid(k, &status, 0), k);
    // A child that crashed leaves the counters looking good, so its exit is checked separately.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(shared->overlaps.load(), 0);
  EXPECT_EQ(shared->failures.load(), 0);
  EXPECT_FALSE(std::filesystem::exists(lock_file()));
  ::munmap(mem, sizeof(Shared));
}

// The shared directory in the shared temporary directory, planted by someone
// else before the user's first sign-in.
class PlantedSharedDir : public ::testing::Test {
 protected:
  // With the other two variables unset, TMPDIR decides where shared_dir() points. The environment
  // has to be set before that call, and the directory itself is left uncreated so that each test
  // can plant its own.
  void SetUp() override {
    env.set("TMPDIR", scratch.path().string());
    env.unset("XDG_RUNTIME_DIR");
    env.unset("VORLU_SIGNIN_DIR");
    dir = shared_dir();
    target = scratch.path() / "target";
    std::filesystem::create_directory(target);
  }
  ScratchDir scratch;
  EnvGuard env;
  std::filesystem::path dir, target;
};

// The control case: the same path with nothing planted works, so the refusals below come from what
// was planted.
TEST_F(PlantedSharedDir, OwnDirectoryIsUsed) {
  auto lock = acquire_device_lock(dir, 0s);
  ASSERT_TRUE(lock) << lock.error().message;
  EXPECT_TRUE(std::filesystem::exists(dir / "device.lock"));
}

TEST_F(PlantedSharedDir, SymbolicLinkGivesIo) {
  std::filesystem::create_directory_symlink(target, dir);
  auto lock = acquire_device_lock(dir, 3s);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Io);
  // The link must not be followed even though its target is a usable directory owned by this user.
  EXPECT_FALSE(std::filesystem::exists(target / "device.lock"));
}

// Root can write whatever the mode bits say, so the refusal has to come from a check of the owner.
// That check must precede the narrowing to 0700, because the mode has to stay 0777.
TEST_F(PlantedSharedDir, DirectoryOfAnotherUserGivesIo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a directory away";
  std::filesystem::create_directory(dir);
  ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
  ::chmod(dir.c_str(), 0777);
  auto lock = acquire_device_lock(dir, 3s);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Io);
  EXPECT_FALSE(std::filesystem::exists(dir / "device.lock"));
  struct stat st{};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0777u) << "someone else's directory was changed";
}

// The same link and path as in the refused case; only the variable differs. A directory named
// outright by the user may be a link, while the default one in the temporary directory may not.
TEST_F(PlantedSharedDir, ExplicitDirectoryMayBeALink) {
  std::filesystem::create_directory_symlink(target, dir);
  env.set("VORLU_SIGNIN_DIR", dir.string());
  auto lock = acquire_device_lock(dir, 0s);
  ASSERT_TRUE(lock) << lock.error().message;
  EXPECT_TRUE(std::filesystem::exists(target / "device.lock"));
}

}  // namespace
}  // namespace vorlu::signin
