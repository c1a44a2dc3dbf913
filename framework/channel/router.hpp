// Routing of one decoded page message: the caller's origin, the access test,
// then the framework's event group, a core group, or the application's
// command handler. Exactly one reply settles the sink.
#pragma once

#include <memory>

#include "framework/channel/message.hpp"
#include "framework/channel/reply_sink.hpp"

namespace fw::detail {
struct AppState;
struct WindowRecord;
}  // namespace fw::detail

namespace fw::channel {

// GTK thread.
void route(detail::AppState& app, const std::shared_ptr<detail::WindowRecord>& record, PageMessage message,
           const std::shared_ptr<detail::ReplySink>& sink);

}  // namespace fw::channel
