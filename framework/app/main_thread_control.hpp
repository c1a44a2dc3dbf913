// The framework's side of the main-thread proxy: which thread is the GTK
// thread, and when the event loop starts and ends.
#pragma once

#include <functional>

namespace fw::main_thread::detail {

// The calling thread becomes the GTK thread.
void adopt_current_thread();
// The loop runs: queued requests are delivered from now on.
void loop_started();
// The loop has ended: later requests are refused, queued ones are dropped.
void loop_ended();
// Queues `fn` for the next turn of the loop even when called on the GTK thread.
bool post_later(std::move_only_function<void()> fn);

}  // namespace fw::main_thread::detail
