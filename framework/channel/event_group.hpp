// The framework's own core group "event": pages register and remove event
// listeners and emit events, to everyone or to one window.
#pragma once

#include <string_view>

#include "framework/channel/message.hpp"
#include "framework/channel/reply_sink.hpp"

namespace fw::detail {
struct AppState;
struct WindowRecord;
}  // namespace fw::detail

namespace fw::channel {

inline constexpr std::string_view kEventGroup = "event";

// GTK thread; answers through `sink`.
void handle_event_command(detail::AppState& app, detail::WindowRecord& record, const PageMessage& message,
                          std::string_view command, detail::ReplySink& sink);

}  // namespace fw::channel
