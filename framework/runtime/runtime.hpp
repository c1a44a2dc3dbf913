// The async task runtime: a pool of worker threads that runs tasks (lazy C++20
// coroutines and plain functions), and a separate blocking pool for work that
// blocks (locks, HTTP calls, the secret store).
//
// Threads. Task bodies run on the workers; blocking work runs on the blocking
// pool. Neither may touch GTK or WebKit: a task reaches windows only through
// fw::WindowHandle and fw::main_thread, which carry the request to the GTK
// thread. A task waits for blocking work with `co_await spawn_blocking(f)`:
// the task is suspended (no worker thread waits for it) and is resumed on a
// worker once the work has ended. Work that ends without a result (it threw,
// or it was dropped before it ran because the runtime shut down) is reported
// as NoResult, never as a value.
//
// Coroutine arguments: a task keeps its parameters in its own frame, so pass
// what it needs by value; do not use a capturing lambda as the coroutine
// itself (its captures die with the lambda object, before the task runs).
//
// g++ 12 destroys a lambda that is a temporary of a co_await expression twice
// when its captures have destructors (a string captured by value, say). So
// never write a capturing lambda inside a co_await expression: name it in a
// statement of its own first. spawn_blocking therefore takes only a named
// callable (an lvalue, which it moves from):
//   auto work = [dir, token] { return mint(dir, token); };
//   auto result = co_await fw::runtime::spawn_blocking(work);
#pragma once

#include <chrono>
#include <coroutine>
#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace fw::runtime {

// Blocking work ended without a result.
struct NoResult {};
inline constexpr const char* kNoResultText = "the work ended without a result";

struct Options {
  unsigned workers = 0;        // 0: the hardware's concurrency, at least 2
  unsigned max_blocking = 64;  // upper bound of the blocking pool's threads
  std::chrono::milliseconds blocking_idle{10'000};  // an idle blocking thread retires after this
};

template <class T = void>
class Task;

namespace detail {

class Core;  // the shared state of one runtime: queues and threads

// The runtime of the calling worker or blocking thread, else the global one.
std::shared_ptr<Core> current_core();
// Queues a function on the workers of `core`. Runs it never when the runtime
// has already ended (the function is destroyed instead).
void post(Core& core, std::move_only_function<void()> fn);

// One piece of blocking work. Destroying it unrun reports NoResult.
struct BlockingJob {
  virtual ~BlockingJob() = default;
  virtual void run() noexcept = 0;
};
// Hands the job to the blocking pool; a runtime that shuts down destroys it unrun.
void submit_blocking(Core& core, std::unique_ptr<BlockingJob> job);

void report_task_exception(std::exception_ptr error) noexcept;

template <class R>
struct BlockingState {
  std::mutex mutex;
  std::optional<std::expected<R, NoResult>> result;
  std::coroutine_handle<> waiter;
  std::shared_ptr<Core> resume_on;

  void complete(std::expected<R, NoResult> value) {
    std::coroutine_handle<> w;
    std::shared_ptr<Core> core;
    {
      std::lock_guard lock(mutex);
      if (result) return;
      result.emplace(std::move(value));
      w = waiter;
      core = resume_on;
    }
    if (w) post(*core, [w] { w.resume(); });
  }

  // False when the result is already there: the caller goes on without suspending.
  bool set_waiter(std::coroutine_handle<> h, std::shared_ptr<Core> core) {
    std::lock_guard lock(mutex);
    if (result) return false;
    waiter = h;
    resume_on = std::move(core);
    return true;
  }
};

template <class F, class R>
class BlockingJobImpl final : public BlockingJob {
 public:
  BlockingJobImpl(F fn, std::shared_ptr<BlockingState<R>> state)
      : fn_(std::move(fn)), state_(std::move(state)) {}
  ~BlockingJobImpl() override { state_->complete(std::unexpected(NoResult{})); }
  void run() noexcept override {
    try {
      if constexpr (std::is_void_v<R>) {
        std::invoke(fn_);
        state_->complete({});
      } else {
        state_->complete(std::invoke(fn_));
      }
    } catch (...) {
      state_->complete(std::unexpected(NoResult{}));
    }
  }

 private:
  F fn_;
  std::shared_ptr<BlockingState<R>> state_;
};

struct TaskPromiseBase {
  std::coroutine_handle<> continuation = std::noop_coroutine();
  std::exception_ptr error;

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) const noexcept {
      return h.promise().continuation;
    }
    void await_resume() const noexcept {}
  };

  std::suspend_always initial_suspend() const noexcept { return {}; }
  FinalAwaiter final_suspend() const noexcept { return {}; }
  void unhandled_exception() noexcept { error = std::current_exception(); }
};

// The coroutine frame a Task owns: moved, never copied, destroyed with its
// owner. Awaiting starts it with the awaiting coroutine as its continuation.
template <class Promise>
class OwnedFrame {
 public:
  explicit OwnedFrame(std::coroutine_handle<Promise> h) noexcept : handle_(h) {}
  OwnedFrame(OwnedFrame&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  OwnedFrame& operator=(OwnedFrame&& other) noexcept {
    if (this != &other) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  OwnedFrame(const OwnedFrame&) = delete;
  OwnedFrame& operator=(const OwnedFrame&) = delete;
  ~OwnedFrame() {
    if (handle_) handle_.destroy();
  }

  bool done() const noexcept { return handle_.done(); }
  std::coroutine_handle<> start_after(std::coroutine_handle<> awaiting) noexcept {
    handle_.promise().continuation = awaiting;
    return handle_;
  }
  Promise& promise() const noexcept { return handle_.promise(); }

 private:
  std::coroutine_handle<Promise> handle_;
};

// The root of a spawned task: starts when resumed, frees itself at the end.
struct Detached {
  struct promise_type {
    Detached get_return_object() noexcept {
      return Detached{std::coroutine_handle<promise_type>::from_promise(*this)};
    }
    std::suspend_always initial_suspend() const noexcept { return {}; }
    std::suspend_never final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    void unhandled_exception() const noexcept { report_task_exception(std::current_exception()); }
  };
  std::coroutine_handle<promise_type> handle;
};

inline Detached drive(Task<void> task);

template <class T>
Detached drive_into(Task<T> task, std::promise<T> promise);

}  // namespace detail

// A lazy coroutine: it starts when awaited (or spawned), and hands its value
// or exception to whoever awaits it.
template <class T>
class [[nodiscard]] Task {
 public:
  struct promise_type : detail::TaskPromiseBase {
    std::optional<T> value;
    Task get_return_object() noexcept {
      return Task(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    template <class U>
    void return_value(U&& v) {
      value.emplace(std::forward<U>(v));
    }
  };

  Task(Task&&) noexcept = default;
  Task& operator=(Task&&) noexcept = default;

  bool await_ready() const noexcept { return frame_.done(); }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
    return frame_.start_after(awaiting);
  }
  T await_resume() {
    auto& p = frame_.promise();
    if (p.error) std::rethrow_exception(p.error);
    return std::move(*p.value);
  }

 private:
  explicit Task(std::coroutine_handle<promise_type> h) : frame_(h) {}
  detail::OwnedFrame<promise_type> frame_;
};

template <>
class [[nodiscard]] Task<void> {
 public:
  struct promise_type : detail::TaskPromiseBase {
    Task get_return_object() noexcept {
      return Task(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    void return_void() const noexcept {}
  };

  Task(Task&&) noexcept = default;
  Task& operator=(Task&&) noexcept = default;

  bool await_ready() const noexcept { return frame_.done(); }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
    return frame_.start_after(awaiting);
  }
  void await_resume() {
    if (frame_.promise().error) std::rethrow_exception(frame_.promise().error);
  }

 private:
  explicit Task(std::coroutine_handle<promise_type> h) : frame_(h) {}
  detail::OwnedFrame<promise_type> frame_;
};

// The awaitable of spawn_blocking. The work starts when spawn_blocking is
// called, whether or not anyone awaits it; awaiting gives its result.
template <class R>
class [[nodiscard]] Blocking {
 public:
  explicit Blocking(std::shared_ptr<detail::BlockingState<R>> state) : state_(std::move(state)) {}

  bool await_ready() const {
    std::lock_guard lock(state_->mutex);
    return state_->result.has_value();
  }
  bool await_suspend(std::coroutine_handle<> awaiting) {
    return state_->set_waiter(awaiting, detail::current_core());
  }
  std::expected<R, NoResult> await_resume() { return std::move(*state_->result); }

 private:
  std::shared_ptr<detail::BlockingState<R>> state_;
};

namespace detail {
template <class F>
auto start_blocking(Core& core, F& fn) -> Blocking<std::invoke_result_t<F&>> {
  static_assert(!std::is_const_v<F>, "spawn_blocking moves from the callable");
  using R = std::invoke_result_t<F&>;
  static_assert(!std::is_reference_v<R>, "blocking work must return a value, not a reference");
  auto state = std::make_shared<BlockingState<R>>();
  submit_blocking(core, std::make_unique<BlockingJobImpl<F, R>>(std::move(fn), state));
  return Blocking<R>(std::move(state));
}
}  // namespace detail

// One runtime: workers and a blocking pool. Most code uses the global one
// through the free functions below; tests make their own.
class Runtime {
 public:
  explicit Runtime(Options options = {});
  // Shuts down (see shutdown) and waits for every thread to end.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  void spawn(Task<void> task);
  void spawn(std::move_only_function<void()> fn);

  // Starts `fn` on the blocking pool; the callable is moved from.
  template <class F>
  auto spawn_blocking(F& fn) -> Blocking<std::invoke_result_t<F&>> {
    return detail::start_blocking(*core_, fn);
  }

  // Starts the task and gives its value (or exception) through a future. For
  // callers outside the runtime (start-up code, tests); never wait on the
  // future from a worker.
  template <class T>
  std::future<T> spawn_with_future(Task<T> task) {
    std::promise<T> promise;
    auto future = promise.get_future();
    auto root = detail::drive_into<T>(std::move(task), std::move(promise));
    detail::post(*core_, [h = root.handle] { h.resume(); });
    return future;
  }

  // Refuses new blocking work and drops the queued work (NoResult to its
  // waiters); waits for running blocking work to end; then lets the workers
  // run what is queued and waits for them to end. Idempotent. Not from a
  // thread of this runtime.
  void shutdown();

  unsigned worker_count() const;
  // Threads of the blocking pool alive now (idle or busy).
  unsigned blocking_thread_count() const;

  const std::shared_ptr<detail::Core>& core() const { return core_; }

 private:
  std::shared_ptr<detail::Core> core_;
};

// The process's runtime, started on first use and kept until the process ends.
Runtime& global();

// On the runtime of the calling thread when it belongs to one, else the global runtime.
void spawn(Task<void> task);
void spawn(std::move_only_function<void()> fn);

// Starts `fn` on the blocking pool of the calling thread's runtime (else the
// global one); the callable is moved from. Await the result for its value.
template <class F>
auto spawn_blocking(F& fn) -> Blocking<std::invoke_result_t<F&>> {
  return detail::start_blocking(*detail::current_core(), fn);
}

// Runs the task on the global runtime and waits for it. Not from a worker.
template <class T>
T block_on(Task<T> task) {
  return global().spawn_with_future(std::move(task)).get();
}

namespace detail {

inline Detached drive(Task<void> task) { co_await task; }

template <class T>
Detached drive_into(Task<T> task, std::promise<T> promise) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
      promise.set_value();
    } else {
      promise.set_value(co_await task);
    }
  } catch (...) {
    promise.set_exception(std::current_exception());
  }
}

}  // namespace detail

}  // namespace fw::runtime
