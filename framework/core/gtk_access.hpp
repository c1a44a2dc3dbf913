// Inside the core groups: reaching the native window of a handle on the GTK
// thread, and the JSON shapes of sizes, positions and monitors.
#pragma once

#include <gtk/gtk.h>

#include <cmath>
#include <expected>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "framework/window/window.hpp"

namespace fw::core::detail {

inline constexpr const char* kNoNativeWindow = "the web view is not in a window";

// Runs `fn(GtkWindow*)` on the GTK thread (waited for) and gives its result.
template <class F>
auto with_toplevel(const WindowHandle& window, F fn)
    -> std::expected<std::invoke_result_t<F, GtkWindow*>, std::string> {
  using R = std::invoke_result_t<F, GtkWindow*>;
  std::optional<R> out;
  auto ran = window.with_webview([&out, &fn](WebKitWebView* view) {
    GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
    if (top != nullptr && GTK_IS_WINDOW(top)) out.emplace(fn(GTK_WINDOW(top)));
  });
  if (!ran) return std::unexpected(std::move(ran.error()));
  if (!out) return std::unexpected(kNoNativeWindow);
  return std::move(*out);
}

// Sizes and positions go to pages in physical pixels.
inline nlohmann::json physical_size(double width, double height, double scale) {
  return {{"width", std::lround(width * scale)}, {"height", std::lround(height * scale)}};
}
inline nlohmann::json physical_position(double x, double y, double scale) {
  return {{"x", std::lround(x * scale)}, {"y", std::lround(y * scale)}};
}

// The monitor of a GDK monitor: name, size, position, work area and scale.
nlohmann::json monitor_json(GdkMonitor* monitor);

// GTK thread: the monitors and the pointer.
nlohmann::json current_monitor(GtkWindow* window);
nlohmann::json primary_monitor();
nlohmann::json available_monitors();
nlohmann::json monitor_from_point(double x, double y);
nlohmann::json cursor_position();
// "dark" or "light", from the GTK settings.
nlohmann::json theme_name();

}  // namespace fw::core::detail
