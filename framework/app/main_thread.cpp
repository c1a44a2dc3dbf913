// Delivery of requests to the GTK thread. Requests wait in one queue that a
// single idle source drains; the source is added when the queue becomes
// non-empty, so a burst of replies costs one wake-up. When the loop ends the
// queue is emptied and its callables destroyed unrun, which breaks the promise
// of a waiting `call` and so reports it as undeliverable.
#include "framework/app/main_thread.hpp"

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <deque>
#include <mutex>
#include <thread>

#include "framework/app/main_thread_control.hpp"

namespace fw::main_thread {
namespace {

enum class LoopState { NotStarted, Running, Ended };

struct Queue {
  std::mutex mutex;
  std::deque<std::move_only_function<void()>> items;
  LoopState state = LoopState::NotStarted;
  bool scheduled = false;
};

Queue& queue() {
  static Queue* q = new Queue;  // never destroyed: other threads may post during exit
  return *q;
}

std::atomic<std::thread::id> g_main_id{};
std::atomic<bool> g_running{false};

gboolean drain(gpointer) {
  auto& q = queue();
  std::deque<std::move_only_function<void()>> batch;
  {
    std::lock_guard lock(q.mutex);
    batch.swap(q.items);
    q.scheduled = false;
  }
  for (auto& fn : batch) {
    // An exception must not unwind through the GTK loop.
    try {
      fn();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "request on the GTK thread failed: %s\n", e.what());
    }
    fn = nullptr;  // release captures before the next request runs
  }
  return G_SOURCE_REMOVE;
}

// Caller holds the lock.
void schedule_locked(Queue& q) {
  if (q.scheduled) return;
  q.scheduled = true;
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, drain, nullptr, nullptr);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

bool enqueue(std::move_only_function<void()> fn) {
  auto& q = queue();
  {
    std::lock_guard lock(q.mutex);
    if (q.state == LoopState::Ended) return false;
    q.items.push_back(std::move(fn));
    schedule_locked(q);
  }
  return true;
}

}  // namespace

bool is_main_thread() {
  auto id = g_main_id.load();
  return id != std::thread::id{} && id == std::this_thread::get_id();
}

bool loop_running() { return g_running.load(); }

std::expected<void, Undeliverable> post(std::move_only_function<void()> fn) {
  if (is_main_thread()) {
    fn();
    return {};
  }
  if (!enqueue(std::move(fn))) return std::unexpected(Undeliverable{});
  return {};
}

namespace detail {

void adopt_current_thread() { g_main_id.store(std::this_thread::get_id()); }

void loop_started() {
  auto& q = queue();
  std::lock_guard lock(q.mutex);
  q.state = LoopState::Running;
  g_running.store(true);
  if (!q.items.empty()) schedule_locked(q);
}

void loop_ended() {
  auto& q = queue();
  std::deque<std::move_only_function<void()>> dropped;
  {
    std::lock_guard lock(q.mutex);
    q.state = LoopState::Ended;
    g_running.store(false);
    dropped.swap(q.items);
  }
  // Destroyed outside the lock: a destructor may post (and be refused).
  dropped.clear();
}

bool post_later(std::move_only_function<void()> fn) { return enqueue(std::move(fn)); }

}  // namespace detail
}  // namespace fw::main_thread
