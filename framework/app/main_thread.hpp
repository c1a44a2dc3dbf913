// Reaching the GTK thread from any thread. A request made on the GTK thread
// itself runs at once; elsewhere it is queued on the GTK main context. Once
// the event loop has ended nothing can be delivered any more, and requests
// still queued are dropped (their callables destroyed, never run).
#pragma once

#include <expected>
#include <functional>
#include <future>
#include <type_traits>
#include <utility>

namespace fw::main_thread {

struct Undeliverable {};

inline constexpr const char* kUndeliverableText = "cannot be delivered: the event loop has ended";

bool is_main_thread();
// True from the start of the event loop until it ends.
bool loop_running();

// Runs `fn` on the GTK thread: at once when called there, else queued.
std::expected<void, Undeliverable> post(std::move_only_function<void()> fn);

// Runs `fn` on the GTK thread and waits for its result. Undeliverable when the
// loop has ended, or ends before `fn` has run.
template <class F>
auto call(F&& fn) -> std::expected<std::invoke_result_t<F>, Undeliverable> {
  using R = std::invoke_result_t<F>;
  if (is_main_thread()) {
    if constexpr (std::is_void_v<R>) {
      fn();
      return {};
    } else {
      return fn();
    }
  }
  std::promise<R> promise;
  auto future = promise.get_future();
  auto posted = post([p = std::move(promise), f = std::forward<F>(fn)]() mutable {
    if constexpr (std::is_void_v<R>) {
      f();
      p.set_value();
    } else {
      p.set_value(f());
    }
  });
  if (!posted) return std::unexpected(Undeliverable{});
  try {
    if constexpr (std::is_void_v<R>) {
      future.get();
      return {};
    } else {
      return future.get();
    }
  } catch (const std::future_error&) {
    // The queued request was dropped because the loop ended.
    return std::unexpected(Undeliverable{});
  }
}

}  // namespace fw::main_thread
