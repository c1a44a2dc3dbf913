// What the framework keeps per window. The GTK objects are owned by GTK (a
// toplevel lives until it is destroyed); the record outlives them and tells
// handles that the window is gone.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/window/window.hpp"

namespace fw::detail {

struct AppState;

struct WindowRecord {
  std::string label;
  std::weak_ptr<AppState> app;
  std::atomic<bool> alive{false};

  // GTK thread.
  GtkWindow* window = nullptr;
  WebKitWebView* webview = nullptr;
  std::vector<WindowEventHandler> handlers;
  bool fullscreen = false;
  int x = 0, y = 0, width = 0, height = 0;  // last configure
  std::optional<std::pair<int, int>> requested_size;  // asked for, not yet configured
};

// Calls every handler of the window with `event` (GTK thread).
void dispatch_window_event(WindowRecord& record, const WindowEvent& event);

}  // namespace fw::detail
