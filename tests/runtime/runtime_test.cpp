// The task runtime: values and failures of tasks and blocking work, tasks
// that wait for blocking work without holding a worker, the bounds of the
// blocking pool, and what shutdown does to work that has not run.
#include "framework/runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace rt = fw::runtime;
using namespace std::chrono_literals;

namespace {

// Drives fw::runtime from outside: tests spawn coroutines or plain functions on a Runtime, often
// with a small worker or blocking bound, and read the outcome through futures. Small coroutines
// supply the values and failures, while Meeting and Gate hold blocking work at a known point so
// that a test can tell what runs at the same time. Waits inside the work end after 10 s, before
// this limit, so a stuck piece usually reports false instead of ending the whole program.
constexpr auto kLimit = 20s;  // no test may wait longer than this for anything

// A meeting point with a time limit: arrive() waits until `expected` threads
// have arrived, and says whether they all did in time.
class Meeting {
 public:
  explicit Meeting(int expected) : expected_(expected) {}
  bool arrive(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The count only grows, so a Meeting serves for one gathering. The last thread to arrive finds
    // the condition already true and returns without sleeping; with 8 expected, the first seven
    // are woken by the eighth.
    ++arrived_;
    cv_.notify_all();
    return cv_.wait_for(lock, limit, [&] { return arrived_ >= expected_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int arrived_ = 0;
  int expected_;
};

// A gate that blocking work waits at until the test opens it.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  bool wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The flag stays set, so a wait that begins after open() returns true at once. On a timeout
    // the result is the flag's last value.
    return cv_.wait_for(lock, limit, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Takes the value of a future or ends the program. get() empties the future, so call this once for
// each, and it rethrows an exception the task ended with.
template <class T>
T get_within(std::future<T>& f) {
  if (f.wait_for(kLimit) != std::future_status::ready) {
    // Recorded before the abort, so the output still says why the program ended.
    ADD_FAILURE() << "timed out";
    std::abort();  // the runtime is stuck: nothing sensible can follow
  }
  return f.get();
}

rt::Task<int> add(int a, int b) { co_return a + b; }

// Each await hands back the inner task's value: for 20, x is 40 and y is 41.
rt::Task<int> add_twice(int a) {
  int x = co_await add(a, a);
  int y = co_await add(x, 1);
  co_return y;
}

rt::Task<int> throws_in_task() {
  // Awaiting first means the exception leaves a coroutine that has already been through an await,
  // not one that fails at its very start.
  co_await add(1, 1);
  throw std::runtime_error("inner");
}

rt::Task<std::string> catches_inner() {
  try {
    co_await throws_in_task();
  } catch (const std::runtime_error& e) {
    co_return std::string("caught ") + e.what();
  }
  co_return "not caught";
}

// The text is taken by value so that the coroutine frame owns a copy. The caller's temporary is
// gone by the time the task may run.
rt::Task<std::expected<std::string, rt::NoResult>> blocking_text(std::string text) {
  auto work = [text] { return text + "!"; };
  co_return co_await rt::spawn_blocking(work);
}

// Only the pointer is kept, so the flag must outlive the task; the caller waits for the future
// before its flag goes out of scope.
rt::Task<std::expected<void, rt::NoResult>> blocking_void(std::atomic<bool>* ran) {
  auto work = [ran] { ran->store(true); };
  co_return co_await rt::spawn_blocking(work);
}

rt::Task<std::expected<int, rt::NoResult>> blocking_throws() {
  auto work = []() -> int { throw std::runtime_error("boom"); };
  co_return co_await rt::spawn_blocking(work);
}

rt::Task<std::expected<void, rt::NoResult>> blocking_void_throws() {
  // An int is not a std::exception, so a pool that caught only that type would let this one
  // escape.
  auto work = [] { throw 42; };
  co_return co_await rt::spawn_blocking(work);
}

}  // namespace

TEST(Task, ValuesFlowThroughNestedTasks) {
  rt::Runtime runtime({.workers = 2});
  auto f = runtime.spawn_with_future(add_twice(20));
  EXPECT_EQ(get_within(f), 41);
}

TEST(Task, ExceptionReachesTheAwaitingTask) {
  rt::Runtime runtime({.workers = 2});
  auto f = runtime.spawn_with_future(catches_inner());
  EXPECT_EQ(get_within(f), "caught inner");
}

TEST(Task, ExceptionOfTheOuterTaskReachesTheFuture) {
  rt::Runtime runtime({.workers = 2});
  auto f = runtime.spawn_with_future(throws_in_task());
  // Waiting first turns a hang into a test failure, and leaves get() to be called inside
  // EXPECT_THROW.
  ASSERT_EQ(f.wait_for(kLimit), std::future_status::ready);
  EXPECT_THROW(f.get(), std::runtime_error);
}

TEST(Blocking, ResultsAndFailures) {
  rt::Runtime runtime({.workers = 2});
  {
    auto f = runtime.spawn_with_future(blocking_text("done"));
    auto r = get_within(f);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, "done!");
  }
  {
    std::atomic<bool> ran = false;
    auto f = runtime.spawn_with_future(blocking_void(&ran));
    auto r = get_within(f);
    EXPECT_TRUE(r.has_value());
    EXPECT_TRUE(ran.load());
  }
  {
    auto f = runtime.spawn_with_future(blocking_throws());
    auto r = get_within(f);
    // Unlike an exception in a task, one thrown by blocking work is not rethrown to the waiter: it
    // arrives as an expected without a value.
    EXPECT_FALSE(r.has_value()) << "work that threw must not look like a value";
  }
  {
    auto f = runtime.spawn_with_future(blocking_void_throws());
    auto r = get_within(f);
    EXPECT_FALSE(r.has_value()) << "void work that threw must not look like success";
  }
}

namespace {
rt::Task<std::expected<bool, rt::NoResult>> meet_in_blocking(Meeting* meeting) {
  auto work = [meeting] { return meeting->arrive(10s); };
  co_return co_await rt::spawn_blocking(work);
}
}  // namespace

// Eight tasks on two workers each wait for blocking work that only ends once
// all eight pieces of work run at the same time. If a waiting task held its
// worker, at most two pieces would ever start and the meeting would time out.
TEST(Blocking, WaitingTasksDoNotHoldWorkers) {
  // The blocking bound must be at least 8, or the meeting could not fill even when the workers are
  // free.
  rt::Runtime runtime({.workers = 2, .max_blocking = 16});
  Meeting meeting(8);
  std::vector<std::future<std::expected<bool, rt::NoResult>>> results;
  for (int i = 0; i < 8; ++i) results.push_back(runtime.spawn_with_future(meet_in_blocking(&meeting)));
  for (auto& f : results) {
    auto r = get_within(f);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(*r) << "the blocking work did not all run at once";
  }
}

// While all workers' tasks wait for blocking work, a plain function still runs.
TEST(Blocking, PlainTasksRunWhileOthersWait) {
  rt::Runtime runtime({.workers = 2, .max_blocking = 8});
  Gate gate;
  std::vector<std::future<std::expected<bool, rt::NoResult>>> waiting;
  // The gate is a parameter, not a capture: a coroutine copies its parameters into its frame,
  // while captures stay in the lambda object, which the task might outlive.
  auto wait_at_gate = [](Gate* g) -> rt::Task<std::expected<bool, rt::NoResult>> {
    auto work = [g] { return g->wait(10s); };
    co_return co_await rt::spawn_blocking(work);
  };
  // Four waiting tasks are twice the number of workers, so both workers would be taken if waiting
  // held them.
  for (int i = 0; i < 4; ++i) waiting.push_back(runtime.spawn_with_future(wait_at_gate(&gate)));
  std::promise<void> ran;
  auto ran_f = ran.get_future();
  runtime.spawn([&ran] { ran.set_value(); });
  // A failure here does not leave the test, so the gate is still opened for the waiting work.
  EXPECT_EQ(ran_f.wait_for(kLimit), std::future_status::ready);
  gate.open();
  for (auto& f : waiting) {
    auto r = get_within(f);
    ASSERT_TRUE(r.has_value());
    // False would mean that the gate's 10 s ran out first. This also catches a plain function that
    // got its turn only after the waiting work had given up.
    EXPECT_TRUE(*r);
  }
}

TEST(Spawn, DetachedTasksAndPlainFunctionsRun) {
  rt::Runtime runtime({.workers = 2});
  constexpr int kCount = 50;
  std::atomic<int> done = 0;
  std::promise<void> all;
  auto all_f = all.get_future();
  auto finish = [&] {
    // fetch_add returns the old count, so exactly one caller sees 100 (2 * 50) and sets the
    // promise. Setting it twice would throw.
    if (done.fetch_add(1) + 1 == 2 * kCount) all.set_value();
  };
  auto task = [](std::function<void()>* fin) -> rt::Task<void> {
    int v = co_await add(1, 2);
    auto work = [v] { return v * 2; };
    auto r = co_await rt::spawn_blocking(work);
    // A task with a wrong result, anything but (1 + 2) * 2 = 6, does not count itself, so the
    // error shows as a timeout below.
    if (r && *r == 6) (*fin)();
  };
  std::function<void()> fin = finish;
  for (int i = 0; i < kCount; ++i) {
    runtime.spawn(task(&fin));
    runtime.spawn([&fin] { fin(); });
  }
  ASSERT_EQ(all_f.wait_for(kLimit), std::future_status::ready);
  EXPECT_EQ(done.load(), 2 * kCount);
}

TEST(Spawn, FreeFunctionsUseTheCallingWorkersRuntime) {
  rt::Runtime runtime({.workers = 2});
  // Learn the ids of both workers: two functions that must run at once.
  Meeting meeting(2);
  std::mutex m;
  std::vector<std::thread::id> workers;
  std::vector<std::future<void>> met;
  for (int i = 0; i < 2; ++i) {
    // The promise is shared with the function, which may still need it after this loop step has
    // ended.
    auto p = std::make_shared<std::promise<void>>();
    met.push_back(p->get_future());
    runtime.spawn([&, p] {
      bool all = meeting.arrive(10s);
      {
        std::lock_guard lock(m);
        if (all) workers.push_back(std::this_thread::get_id());
      }
      // Set after the id is stored, so once both futures are ready the list can be read without
      // the lock.
      p->set_value();
    });
  }
  for (auto& f : met) ASSERT_EQ(f.wait_for(kLimit), std::future_status::ready);
  ASSERT_EQ(workers.size(), 2u);

  std::promise<std::thread::id> inner;
  auto inner_f = inner.get_future();
  // The inner spawn names no runtime. Had it gone to the global one, the recorded id would match
  // neither worker.
  runtime.spawn([&] { rt::spawn([&] { inner.set_value(std::this_thread::get_id()); }); });
  ASSERT_EQ(inner_f.wait_for(kLimit), std::future_status::ready);
  auto id = inner_f.get();
  EXPECT_TRUE(id == workers[0] || id == workers[1]) << "spawned on another runtime";
}

TEST(Spawn, ExceptionOfAPlainFunctionDoesNotStopTheWorker) {
  rt::Runtime runtime({.workers = 2});
  // Four throwing functions for two workers: if each exception cost a worker, none would be left
  // for the later one.
  for (int i = 0; i < 4; ++i) runtime.spawn([] { throw std::runtime_error("plain"); });
  std::promise<void> later;
  auto later_f = later.get_future();
  runtime.spawn([&] { later.set_value(); });
  EXPECT_EQ(later_f.wait_for(kLimit), std::future_status::ready);
}

TEST(BlockingPool, NeverExceedsItsBound) {
  rt::Runtime runtime({.workers = 2, .max_blocking = 2});
  std::atomic<int> running = 0, peak = 0;
  auto work = [&] {
    int now = running.fetch_add(1) + 1;
    int p = peak.load();
    // Raises the peak to this thread's count unless another thread has already gone higher. A
    // failed exchange reloads p, so the comparison is made afresh with the newest peak.
    while (now > p && !peak.compare_exchange_weak(p, now)) {
    }
    // The pause makes the pieces overlap; without it they might run one after another and hide a
    // pool that grows too far.
    std::this_thread::sleep_for(20ms);
    running.fetch_sub(1);
    return now;
  };
  auto task = [](decltype(work)* w) -> rt::Task<std::expected<int, rt::NoResult>> {
    // Copies the lambda, but its captures are references, so all the copies count in the same two
    // atomics.
    auto mine = *w;
    co_return co_await rt::spawn_blocking(mine);
  };
  std::vector<std::future<std::expected<int, rt::NoResult>>> results;
  for (int i = 0; i < 6; ++i) results.push_back(runtime.spawn_with_future(task(&work)));
  for (auto& f : results) EXPECT_TRUE(get_within(f).has_value());
  EXPECT_LE(peak.load(), 2);
  EXPECT_LE(runtime.blocking_thread_count(), 2u);
}

TEST(BlockingPool, IdleThreadsRetire) {
  rt::Runtime runtime({.workers = 2, .max_blocking = 4, .blocking_idle = 50ms});
  auto f = runtime.spawn_with_future(blocking_text("x"));
  ASSERT_TRUE(get_within(f).has_value());
  auto deadline = std::chrono::steady_clock::now() + kLimit;
  // The thread count is polled until the idle time of 50 ms has taken effect. On a timeout the
  // loop just ends and the check below reports it.
  while (runtime.blocking_thread_count() != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(runtime.blocking_thread_count(), 0u);
  // A retired pool grows again on demand.
  auto again = runtime.spawn_with_future(blocking_text("y"));
  auto r = get_within(again);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, "y!");
}

// Work still queued when the runtime shuts down is dropped unrun, and the
// task waiting for it learns that it has no result.
TEST(Shutdown, QueuedWorkEndsWithoutResult) {
  auto runtime = std::make_unique<rt::Runtime>(rt::Options{.workers = 2, .max_blocking = 1});
  Gate gate;
  std::atomic<bool> second_ran = false;
  std::atomic<bool> first_started = false;
  auto first_task = [](Gate* g, std::atomic<bool>* started) -> rt::Task<std::expected<bool, rt::NoResult>> {
    auto work = [g, started] {
      started->store(true);
      return g->wait(10s);
    };
    co_return co_await rt::spawn_blocking(work);
  };
  auto second_task = [](std::atomic<bool>* ran) -> rt::Task<std::expected<void, rt::NoResult>> {
    auto work = [ran] { ran->store(true); };
    co_return co_await rt::spawn_blocking(work);
  };
  auto first = runtime->spawn_with_future(first_task(&gate, &first_started));
  // The first piece holds the only blocking thread; wait until it runs there.
  auto deadline = std::chrono::steady_clock::now() + kLimit;
  // Without this wait, shutdown could find the first piece still queued and drop it as well.
  while (!first_started.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  auto second = runtime->spawn_with_future(second_task(&second_ran));
  // Shutdown gets its own thread because the first piece is still held at the gate, which this
  // thread has to open.
  std::thread stopper([&] { runtime->shutdown(); });
  auto r2 = get_within(second);  // the dropped work answers before the first ends
  EXPECT_FALSE(r2.has_value());
  EXPECT_FALSE(second_ran.load());
  gate.open();
  auto r1 = get_within(first);
  ASSERT_TRUE(r1.has_value()) << "work that was running when shutdown began finishes";
  // True means that the piece was released by the gate and did not run into its 10 s limit.
  EXPECT_TRUE(*r1);
  stopper.join();
}

TEST(Shutdown, BlockingWorkAfterShutdownHasNoResult) {
  rt::Runtime runtime({.workers = 2});
  runtime.shutdown();
  std::atomic<bool> ran = false;
  auto work = [&] { ran = true; };
  // Called on the runtime outside a coroutine, so the test asks the awaitable by hand. It must be
  // ready at once: a task that suspended here would have no work left to resume it.
  auto b = runtime.spawn_blocking(work);
  EXPECT_TRUE(b.await_ready());
  EXPECT_FALSE(b.await_resume().has_value());
  EXPECT_FALSE(ran.load());
}

TEST(Global, BlockOnRunsOnTheGlobalRuntime) {
  EXPECT_GE(rt::global().worker_count(), 2u);
  // 1 + 1 is 2, and one more gives 3; block_on returns the value itself, with no future between.
  EXPECT_EQ(rt::block_on(add_twice(1)), 3);
  auto r = rt::block_on(blocking_text("global"));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, "global!");
}
