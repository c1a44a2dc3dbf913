// GTK signal handlers of a window: its events to the handlers, its end, and
// the optional native drop handler.
#pragma once

#include <memory>

#include "framework/window/window_record.hpp"

namespace fw::detail {

void connect_window_signals(const std::shared_ptr<WindowRecord>& record);
// Reports file drops on the web view as the event "fw://drag-drop".
void connect_drop_handler(const std::shared_ptr<WindowRecord>& record);

inline constexpr const char* kDragDropEvent = "fw://drag-drop";

}  // namespace fw::detail
