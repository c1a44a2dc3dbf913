// The runtime's threads: the worker pool (fixed size) and the blocking pool
// (grows on demand up to its bound, idle threads retire). Every thread holds
// a reference to the shared core, so no thread ever outlives the state it uses.
#include "framework/runtime/runtime.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <system_error>
#include <thread>

namespace fw::runtime {
namespace detail {

namespace {
// Runs queued functions on workers and blocking jobs on a second pool, with both queues, the
// thread counts and the stop flags in one Core under one mutex. A coroutine is queued as a
// function that resumes it, and a finished blocking job queues its waiter the same way. Shutdown
// therefore ends the blocking pool first and the workers last. tls_core marks the threads of a
// Core, so that work spawned from them stays on the same runtime.
thread_local Core* tls_core = nullptr;
}

class Core : public std::enable_shared_from_this<Core> {
 public:
  explicit Core(Options options) : options_(options) {
    // hardware_concurrency may return 0 when unknown, which gives 2 here, as does 1; 8 stays 8. An
    // explicit count of 1 is kept.
    if (options_.workers == 0) options_.workers = std::max(2u, std::thread::hardware_concurrency());
    // With a bound of 0 no thread could start, and queued jobs would wait forever.
    if (options_.max_blocking == 0) options_.max_blocking = 1;
  }

  void start() {
    // Held over the whole loop: a new worker blocks on this mutex, so it cannot change
    // workers_alive_ before it has been counted.
    std::unique_lock lock(mutex_);
    for (unsigned i = 0; i < options_.workers; ++i) {
      try {
        std::thread([self = shared_from_this()] { self->worker_loop(); }).detach();
        ++workers_alive_;
      } catch (const std::system_error& e) {
        std::fprintf(stderr, "runtime: cannot start a worker thread: %s\n", e.what());
      }
    }
    if (workers_alive_ == 0) {
      // Nothing could ever run a task: that is not a state to go on in.
      std::fprintf(stderr, "runtime: no worker thread could be started\n");
      std::abort();
    }
  }

  void post(std::move_only_function<void()> fn) {
    {
      std::lock_guard lock(mutex_);
      // Tests the last flag of the shutdown, not workers_stopping_, so tasks that are still
      // draining can queue more.
      if (workers_ended_) return;  // destroyed unrun, outside the lock
      tasks_.push_back(std::move(fn));
    }
    tasks_cv_.notify_one();
  }

  void submit_blocking(std::unique_ptr<BlockingJob> job) {
    std::unique_lock lock(mutex_);
    if (blocking_stopping_) {
      // Destroying the job runs its callable's destructors, which may call post and lock this
      // mutex again.
      lock.unlock();
      job.reset();  // reports NoResult
      return;
    }
    blocking_.push_back(std::move(job));
    // A notified thread still counts as idle until it has the mutex back, so the queue length is
    // compared, not just idle > 0. With one idle thread, a first job starts no thread; a second
    // one queued before it wakes makes 2 > 1 and starts one.
    if (blocking_.size() > blocking_idle_ && blocking_alive_ < options_.max_blocking) {
      ++blocking_alive_;
      try {
        std::thread([self = shared_from_this()] { self->blocking_loop(); }).detach();
      } catch (const std::system_error& e) {
        --blocking_alive_;
        std::fprintf(stderr, "runtime: cannot start a blocking thread: %s\n", e.what());
        // If other blocking threads are alive, one of them will take the job, so it stays queued.
        if (blocking_alive_ == 0) {
          // No thread will ever take the queued work: drop it, which reports NoResult.
          auto dropped = std::move(blocking_);
          blocking_.clear();
          lock.unlock();
          return;
        }
      }
    }
    lock.unlock();
    blocking_cv_.notify_one();
  }

  void shutdown() {
    std::deque<std::unique_ptr<BlockingJob>> dropped;
    {
      std::unique_lock lock(mutex_);
      blocking_stopping_ = true;
      dropped.swap(blocking_);
    }
    blocking_cv_.notify_all();
    dropped.clear();  // each reports NoResult; its waiter is queued on the workers
    {
      std::unique_lock lock(mutex_);
      // Waits for running jobs, so that their waiters are queued before the workers are told to
      // stop.
      ended_cv_.wait(lock, [&] { return blocking_alive_ == 0; });
      workers_stopping_ = true;
    }
    tasks_cv_.notify_all();
    std::unique_lock lock(mutex_);
    ended_cv_.wait(lock, [&] { return workers_alive_ == 0; });
    workers_ended_ = true;
  }

  unsigned worker_count() const { return options_.workers; }
  unsigned blocking_thread_count() const {
    std::lock_guard lock(mutex_);
    return blocking_alive_;
  }

 private:
  void worker_loop() {
    tls_core = this;
    std::unique_lock lock(mutex_);
    for (;;) {
      tasks_cv_.wait(lock, [&] { return !tasks_.empty() || workers_stopping_; });
      // A stop request alone does not end the loop: with three tasks queued, they are run first.
      if (tasks_.empty()) break;  // stopping and nothing left to run
      auto fn = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      // An exception leaving a thread's function would terminate the process.
      try {
        fn();
      } catch (...) {
        report_task_exception(std::current_exception());
      }
      fn = nullptr;  // destroy its captures outside the lock
      lock.lock();
    }
    --workers_alive_;
    ended_cv_.notify_all();
  }

  void blocking_loop() {
    tls_core = this;
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!blocking_.empty()) {
        auto job = std::move(blocking_.front());
        blocking_.pop_front();
        lock.unlock();
        job->run();
        job.reset();
        lock.lock();
        continue;
      }
      if (blocking_stopping_) break;
      ++blocking_idle_;
      // On a timeout the predicate is checked once more, so a job that arrives at the last moment
      // still gives true and is taken.
      bool woke = blocking_cv_.wait_for(lock, options_.blocking_idle,
                                        [&] { return !blocking_.empty() || blocking_stopping_; });
      --blocking_idle_;
      if (!woke) break;  // idle for too long: retire
    }
    // Done under the same lock hold as the decision to leave, so submit_blocking cannot count on a
    // thread that is retiring.
    --blocking_alive_;
    ended_cv_.notify_all();
  }

  Options options_;
  mutable std::mutex mutex_;
  std::condition_variable tasks_cv_, blocking_cv_, ended_cv_;
  std::deque<std::move_only_function<void()>> tasks_;
  std::deque<std::unique_ptr<BlockingJob>> blocking_;
  unsigned workers_alive_ = 0;
  unsigned blocking_alive_ = 0;
  std::size_t blocking_idle_ = 0;
  // The three flags are set in this order by shutdown and are not cleared again.
  bool blocking_stopping_ = false;
  bool workers_stopping_ = false;
  bool workers_ended_ = false;
};

// Called from a foreign thread, this starts the global runtime if it is not running yet.
std::shared_ptr<Core> current_core() {
  if (tls_core != nullptr) return tls_core->shared_from_this();
  return global().core();
}

void post(Core& core, std::move_only_function<void()> fn) { core.post(std::move(fn)); }

void submit_blocking(Core& core, std::unique_ptr<BlockingJob> job) {
  core.submit_blocking(std::move(job));
}

void report_task_exception(std::exception_ptr error) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "runtime: a task ended with an exception: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "runtime: a task ended with an exception\n");
  }
}

}  // namespace detail

// Threads start after make_shared has returned, because shared_from_this needs an owner to exist.
Runtime::Runtime(Options options) : core_(std::make_shared<detail::Core>(options)) { core_->start(); }

Runtime::~Runtime() { shutdown(); }

void Runtime::spawn(Task<void> task) {
  // The root frame is created suspended, so the task's body begins on a worker, not in the caller.
  auto root = detail::drive(std::move(task));
  detail::post(*core_, [h = root.handle] { h.resume(); });
}

void Runtime::spawn(std::move_only_function<void()> fn) { detail::post(*core_, std::move(fn)); }

void Runtime::shutdown() { core_->shutdown(); }

unsigned Runtime::worker_count() const { return core_->worker_count(); }
unsigned Runtime::blocking_thread_count() const { return core_->blocking_thread_count(); }

Runtime& global() {
  // Never destroyed: tasks may still run while the process exits.
  static Runtime* runtime = new Runtime();
  return *runtime;
}

void spawn(Task<void> task) {
  auto core = detail::current_core();
  auto root = detail::drive(std::move(task));
  detail::post(*core, [h = root.handle] { h.resume(); });
}

void spawn(std::move_only_function<void()> fn) { detail::post(*detail::current_core(), std::move(fn)); }

}  // namespace fw::runtime
