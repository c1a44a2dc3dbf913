// The device lock and the sign-out stamp reader: cost per call of an
// uncontended lock and release and of reading the stamp, against a plain
// exclusive create, close and unlink of a file in the same directory; then
// eight processes contending for the lock, counting holders that overlapped.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "shared-signin/src/device_lock.hpp"
#include "shared-signin/src/shared_dir.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using vorlu::signin::acquire_device_lock;

constexpr int kCalls = 20000;
constexpr int kProcesses = 8;
constexpr int kCycles = 1000;

// Mean over kCalls runs, with the loop itself included. The cost of a single call is too small to
// time alone.
template <typename F>
double us_per_call(F&& f) {
  auto start = Clock::now();
  for (int i = 0; i < kCalls; ++i) f();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kCalls;
}

// Counters shared by the forked children. They have to sit in a MAP_SHARED mapping, since ordinary
// memory is copied on fork and each child would count for itself.
struct Shared {
  std::atomic<int> holders;
  std::atomic<int> overlaps;
  std::atomic<int> timeouts;
  std::atomic<int> failures;
};

int contend(const std::filesystem::path& dir) {
  void* mem = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return -1;
  auto* shared = new (mem) Shared{};
  pid_t kids[kProcesses];
  for (int p = 0; p < kProcesses; ++p) {
    kids[p] = fork();
    if (kids[p] == 0) {
      // The counter advances only after a completed hold. A timed-out attempt is retried, so a
      // child that exits with 0 has held the lock exactly kCycles times.
      for (int i = 0; i < kCycles;) {
        auto lock = acquire_device_lock(dir, 10s);
        if (!lock) {
          if (lock.error().kind == vorlu::signin::LockError::Kind::TimedOut) {
            shared->timeouts.fetch_add(1);
            continue;
          }
          shared->failures.fetch_add(1);
          // Uses _exit so that the child does not flush stdio buffers copied from the parent.
          _exit(1);
        }
        // Hold it for a moment, so that a second holder would be seen.
        bool alone = shared->holders.fetch_add(1) == 0;
        usleep(50);
        // The first test finds a holder already present, this one finds a holder that came later.
        // If B enters while A holds, B sees a previous count of 1 and A may read 2, so one
        // collision can count twice.
        alone = alone && shared->holders.load() == 1;
        if (!alone) shared->overlaps.fetch_add(1);
        // Must come before the lock goes out of scope at the end of the loop body, or the next
        // holder could still see this one and report a false overlap.
        shared->holders.fetch_sub(1);
        ++i;
      }
      _exit(0);
    }
  }
  for (pid_t k : kids) waitpid(k, nullptr, 0);
  std::printf("contended timeouts %d\n", shared->timeouts.load());
  std::printf("contended failures %d\n", shared->failures.load());
  // Failures are added so that a child that gave up early cannot leave a count of zero.
  int overlaps = shared->overlaps.load() + shared->failures.load();
  munmap(mem, sizeof(Shared));
  return overlaps;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/bench-lock.XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  std::filesystem::path base = tmpl;
  std::filesystem::path dir = base / "shared";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "signed-out-at") << "1767139200000\n";

  double lock_us = us_per_call([&] {
    auto lock = acquire_device_lock(dir, 0s);
    if (!lock) std::abort();
  });
  std::string plain = (dir / "plain").string();
  double ref_us = us_per_call([&] {
    // O_EXCL makes open fail if the file exists, so each round depends on the unlink of the round
    // before.
    int fd = open(plain.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) std::abort();
    close(fd);
    unlink(plain.c_str());
  });
  // Being volatile, it forces each stamp read to have a visible effect, so the calls are not
  // optimised away.
  volatile std::int64_t sink = 0;
  double stamp_us = us_per_call([&] { sink = sink + vorlu::signin::read_signed_out_at(dir); });

  std::printf("lock and release us/call %.2f\n", lock_us);
  std::printf("plain create, close and unlink us/call %.2f\n", ref_us);
  std::printf("read_signed_out_at us/call %.2f\n", stamp_us);
  auto start = Clock::now();
  int overlaps = contend(dir);
  std::printf("contended %d processes x %d cycles ms %.0f\n", kProcesses, kCycles,
              std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  std::filesystem::remove_all(base);
  std::printf("ratio %.2f\n", lock_us / ref_us);
  std::printf("count %d\n", overlaps);
  return 0;
}
