// The core "webview" group: the calling web view's place and size, its
// developer tools, and requests that change it.
#include <webkit2/webkit2.h>

#include <algorithm>

#include "framework/core/group_handlers.hpp"
#include "framework/core/groups.hpp"
#include "framework/core/gtk_access.hpp"

namespace fw::core::detail {

namespace {

using Json = nlohmann::json;

// Answers webview commands by name. dispatch_webview picks a handler, and a handler that touches
// the native view passes a lambda to on_view, which brings its Json back from the GTK thread for
// answer to send. Closing the window and clearing browsing data go through the window handle
// instead. No state is kept between calls.
constexpr const char* kCreateFromPage = "web views are made by the application, not by pages";

// Runs `fn(view)` on the GTK thread (waited for) and gives its result.
template <class F>
std::expected<Json, std::string> on_view(const WindowHandle& window, F fn) {
  // Stays empty when there was no view to run on, which tells that case apart from a lambda that
  // ran and returned a null Json.
  std::optional<Json> out;
  auto ran = window.with_webview([&out, &fn](WebKitWebView* view) {
    if (view != nullptr) out.emplace(fn(view));
  });
  if (!ran) return std::unexpected(std::move(ran.error()));
  if (!out) return std::unexpected(kNoNativeWindow);
  return std::move(*out);
}

void answer(Invoke& inv, std::expected<Json, std::string> r) {
  reply(inv, std::move(r), [](const Json& j) { return j; });
}

void get_all_webviews(Invoke& inv) {
  // Starts as an array so that an application without windows answers [] and not null.
  Json list = Json::array();
  // Each window holds one web view, under the window's label.
  for (const auto& w : inv.app().windows())
    list.push_back({{"label", w.label()}, {"windowLabel", w.label()}});
  inv.resolve(std::move(list));
}

void webview_geometry(Invoke& inv, bool want_size) {
  answer(inv, on_view(inv.window(), [want_size](WebKitWebView* view) {
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(view), &a);
    double s = gtk_widget_get_scale_factor(GTK_WIDGET(view));
    // Both stay 0 when the view is itself the toplevel; otherwise they become the view's top left
    // corner measured inside its toplevel, not on the screen.
    int x = 0, y = 0;
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (top != GTK_WIDGET(view))
      gtk_widget_translate_coordinates(GTK_WIDGET(view), top, 0, 0, &x, &y);
    return want_size ? physical_size(std::max(0, a.width), std::max(0, a.height), s)
                     : physical_position(x, y, s);
  }));
}

void toggle_devtools(Invoke& inv) {
  answer(inv, on_view(inv.window(), [](WebKitWebView* view) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    // The inspector is available only with developer extras enabled, so this comes before showing
    // it. The setting stays on after the inspector is closed.
    if (!webkit_settings_get_enable_developer_extras(settings))
      webkit_settings_set_enable_developer_extras(settings, TRUE);
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);  // borrowed
    // The inspector has a web view of its own only while it is loaded, so a non-null one means it
    // is open.
    if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
      webkit_web_inspector_close(inspector);
    } else {
      webkit_web_inspector_show(inspector);
    }
    return Json();
  }));
}

void set_zoom(Invoke& inv) {
  auto zoom = inv.required_number("value");
  if (!zoom) return inv.reject(std::move(zoom.error()));
  // Written as a negated range so that NaN, for which both comparisons are false, is rejected too.
  // 0 is refused, 20 is accepted, 20.5 is refused.
  if (!(*zoom > 0.0 && *zoom <= 20.0)) {
    return inv.reject("invalid args `value` for command `" + inv.command() +
                      "`: expected a zoom factor above 0 and at most 20");
  }
  answer(inv, on_view(inv.window(), [z = *zoom](WebKitWebView* view) {
    webkit_web_view_set_zoom_level(view, z);
    return Json();
  }));
}

void set_visible(Invoke& inv, bool on) {
  answer(inv, on_view(inv.window(), [on](WebKitWebView* view) {
    // Changes the view widget alone; the window around it stays as it is.
    gtk_widget_set_visible(GTK_WIDGET(view), on);
    return Json();
  }));
}

}  // namespace

bool dispatch_webview(std::string_view command, Invoke& invoke) {
  if (command == "get_all_webviews") {
    get_all_webviews(invoke);
  } else if (command == "webview_position") {
    webview_geometry(invoke, false);
  } else if (command == "webview_size") {
    webview_geometry(invoke, true);
  } else if (command == "internal_toggle_devtools") {
    toggle_devtools(invoke);
  } else if (command == "create_webview" || command == "create_webview_window") {
    invoke.reject(kCreateFromPage);
  } else if (command == "webview_close") {
    // A window holds one web view, so closing the view means closing the window.
    reply_void(invoke, invoke.window().close());
  } else if (command == "webview_show") {
    set_visible(invoke, true);
  } else if (command == "webview_hide") {
    set_visible(invoke, false);
  } else if (command == "set_webview_focus") {
    answer(invoke, on_view(invoke.window(), [](WebKitWebView* view) {
      gtk_widget_grab_focus(GTK_WIDGET(view));
      return Json();
    }));
  } else if (command == "set_webview_zoom") {
    set_zoom(invoke);
  } else if (command == "clear_all_browsing_data") {
    reply_void(invoke, invoke.window().clear_all_browsing_data());
  } else {
    // Reached only by names without a branch above. A listed name is rejected as not supported; an
    // unlisted one returns false with the invoke left unanswered.
    auto all = group_commands("webview");
    if (std::find(all.begin(), all.end(), command) == all.end()) return false;
    invoke.reject(not_supported_text(command));
  }
  return true;
}

}  // namespace fw::core::detail
