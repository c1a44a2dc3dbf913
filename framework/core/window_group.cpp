// The core "window" group: the calling window's state, the monitors and the
// pointer, and the requests that change the calling window. A page acts only
// on the window it is shown in.
#include <algorithm>
#include <array>

#include "framework/app/main_thread.hpp"
#include "framework/core/group_handlers.hpp"
#include "framework/core/groups.hpp"
#include "framework/core/gtk_access.hpp"

namespace fw::core::detail {

namespace {

using Handler = void (*)(Invoke&);
using Json = nlohmann::json;

// Answers window commands from a table that maps each name to a plain function. Entries that need
// only a WindowHandle method are template instances over a member pointer; those that need GTK
// itself run a lambda on the toplevel through with_toplevel, and those about monitors, pointer or
// theme go through main_thread::call. Arguments are read and checked first, so a bad one rejects
// the command before the window is touched. dispatch_window searches the table, then falls back to
// the group's list of names to tell an unsupported command from an unknown one.
constexpr const char* kCreateFromPage = "windows are opened by the application, not by pages";

// The parentheses matter: with braces, nlohmann::json may take the value as a one-element array.
template <class T>
Json to_json_value(const T& v) {
  return Json(v);
}

// A query of the handle, answered as it is.
template <auto Query>
void query(Invoke& inv) {
  // Query is a template argument, not a captured value, so each instance is an ordinary function
  // whose address fits in a Handler.
  reply(inv, (inv.window().*Query)(), [](const auto& v) { return to_json_value(v); });
}

// A request of the handle without arguments.
template <auto Op>
void request(Invoke& inv) {
  reply_void(inv, (inv.window().*Op)());
}

// A query of the native window.
template <class F>
void native(Invoke& inv, F fn) {
  // The lambda already builds the final Json, so the converter hands it on unchanged. Requests use
  // this too and return a null Json.
  reply(inv, with_toplevel(inv.window(), fn), [](const Json& j) { return j; });
}

std::expected<double, std::string> scale_of(const WindowHandle& w) { return w.scale_factor(); }

template <auto SizeQuery>
void size_query(Invoke& inv) {
  // The scale is read first because the converter below needs it; when it cannot be read, the
  // command is rejected with that error and the size is not asked for.
  auto scale = scale_of(inv.window());
  if (!scale) return inv.reject(std::move(scale.error()));
  reply(inv, (inv.window().*SizeQuery)(),
        [s = *scale](const Size& v) { return physical_size(v.width, v.height, s); });
}

template <auto PositionQuery>
void position_query(Invoke& inv) {
  // Same order as in size_query: without a scale no physical position can be given, so its error
  // ends the command.
  auto scale = scale_of(inv.window());
  if (!scale) return inv.reject(std::move(scale.error()));
  reply(inv, (inv.window().*PositionQuery)(),
        [s = *scale](const Position& p) { return physical_position(p.x, p.y, s); });
}

// A window that is not realized has no GdkWindow yet. It counts as not having the flag, so
// is_minimized and is_always_on_top answer false for it.
bool gdk_state_has(GtkWindow* w, GdkWindowState flag) {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w));
  return gw != nullptr && (gdk_window_get_state(gw) & flag) != 0;
}

// A request with one boolean argument, carried out on the native window.
template <void (*Apply)(GtkWindow*, bool)>
void native_bool(Invoke& inv, std::string_view key) {
  // Parsed before the hop to the GTK thread, and copied into the lambda as a plain bool. `key` is
  // the argument's name, which differs from the command's name: set_closable reads "closable".
  auto on = inv.required_bool(key);
  if (!on) return inv.reject(std::move(on.error()));
  reply(inv, with_toplevel(inv.window(), [v = *on](GtkWindow* w) { Apply(w, v); return Json(); }),
        [](const Json&) { return Json(); });
}

// These small wrappers give the GTK setters one common signature, void(GtkWindow*, bool), so that
// each can be the Apply argument of native_bool.
void set_keep_above(GtkWindow* w, bool on) { gtk_window_set_keep_above(w, on); }
void set_keep_below(GtkWindow* w, bool on) { gtk_window_set_keep_below(w, on); }
void set_resizable(GtkWindow* w, bool on) { gtk_window_set_resizable(w, on); }
void set_deletable(GtkWindow* w, bool on) { gtk_window_set_deletable(w, on); }
// Acts on the toplevel, and GTK passes insensitivity down to children, so everything in the window
// stops taking input.
void set_sensitive(GtkWindow* w, bool on) { gtk_widget_set_sensitive(GTK_WIDGET(w), on); }
// Only a hint: the window manager decides whether to follow it.
void set_skip_taskbar(GtkWindow* w, bool on) { gtk_window_set_skip_taskbar_hint(w, on); }
void set_accept_focus(GtkWindow* w, bool on) { gtk_window_set_accept_focus(w, on); }
// GTK has no setter with a flag for this state, only a pair of calls.
void set_sticky(GtkWindow* w, bool on) { on ? gtk_window_stick(w) : gtk_window_unstick(w); }

void get_all_windows(Invoke& inv) {
  // An array from the start, so that no windows gives []. The entries are bare label strings, not
  // objects as in get_all_webviews.
  Json labels = Json::array();
  for (const auto& w : inv.app().windows()) labels.push_back(w.label());
  inv.resolve(std::move(labels));
}

// For questions that belong to no particular window. `fn` runs on the GTK thread, and an empty
// result means that the call could not be delivered there.
void monitor_query(Invoke& inv, Json (*fn)()) {
  auto r = main_thread::call(fn);
  if (!r) return inv.reject(main_thread::kUndeliverableText);
  inv.resolve(std::move(*r));
}

void monitor_at_point(Invoke& inv) {
  auto x = inv.required_number("x");
  if (!x) return inv.reject(std::move(x.error()));
  auto y = inv.required_number("y");
  if (!y) return inv.reject(std::move(y.error()));
  // Both numbers are captured by value. When x and y are both bad, the error for x is the one
  // reported, since it is checked first.
  auto r = main_thread::call([x = *x, y = *y] { return monitor_from_point(x, y); });
  if (!r) return inv.reject(main_thread::kUndeliverableText);
  inv.resolve(std::move(*r));
}

// A window that is not resizable is left alone, yet the command still resolves with null: that
// case is no error. The plain toggle_maximize entry calls the handle without this check.
void internal_toggle_maximize(Invoke& inv) {
  auto resizable = inv.window().is_resizable();
  if (!resizable) return inv.reject(std::move(resizable.error()));
  if (*resizable) {
    if (auto r = inv.window().toggle_maximize(); !r) return inv.reject(std::move(r.error()));
  }
  inv.resolve(nullptr);
}

void set_title(Invoke& inv) {
  auto title = inv.required_string("title");
  if (!title) return inv.reject(std::move(title.error()));
  reply_void(inv, inv.window().set_title(*title));
}

void set_size(Invoke& inv) {
  auto width = inv.required_number("width");
  if (!width) return inv.reject(std::move(width.error()));
  auto height = inv.required_number("height");
  if (!height) return inv.reject(std::move(height.error()));
  reply_void(inv, inv.window().set_inner_size(*width, *height));
}

void set_decorations(Invoke& inv) {
  auto on = inv.required_bool("decorations");
  if (!on) return inv.reject(std::move(on.error()));
  reply_void(inv, inv.window().set_decorations(*on));
}

void set_fullscreen(Invoke& inv) {
  auto on = inv.required_bool("fullscreen");
  if (!on) return inv.reject(std::move(on.error()));
  reply_void(inv, inv.window().set_fullscreen(*on));
}

void set_position(Invoke& inv) {
  auto x = inv.required_number("x");
  if (!x) return inv.reject(std::move(x.error()));
  auto y = inv.required_number("y");
  if (!y) return inv.reject(std::move(y.error()));
  auto moved = with_toplevel(inv.window(), [x = *x, y = *y](GtkWindow* w) {
    // GTK moves windows in logical pixels, so the physical coordinates are divided by the scale
    // and rounded to the nearest, halves away from zero. At scale 2, x = 301 gives 150.5 and
    // becomes 151, while x = -301 becomes -151.
    double s = gtk_widget_get_scale_factor(GTK_WIDGET(w));
    gtk_window_move(w, int(std::lround(x / s)), int(std::lround(y / s)));
    // A placeholder value that marks success; the converter below drops it and answers null.
    return true;
  });
  reply(inv, moved, [](bool) { return Json(); });
}

// The name views a string literal, which lives as long as the process, so the table owns nothing.
struct Entry {
  std::string_view name;
  Handler handler;
};

// Lambdas here must not capture, or they would not convert to Handler. Some names share one
// meaning: close and destroy both call WindowHandle::close, and is_maximizable reads the resizable
// flag. is_minimizable answers true for a window that can be reached. To add a command, add a row;
// the argument key given to native_bool must match what pages send.
const Entry kHandlers[] = {
    {"title", query<&WindowHandle::title>},
    {"inner_size", size_query<&WindowHandle::inner_size>},
    {"outer_size", size_query<&WindowHandle::outer_size>},
    {"inner_position", position_query<&WindowHandle::inner_position>},
    {"outer_position", position_query<&WindowHandle::outer_position>},
    {"scale_factor", query<&WindowHandle::scale_factor>},
    {"is_fullscreen", query<&WindowHandle::is_fullscreen>},
    {"is_maximized", query<&WindowHandle::is_maximized>},
    {"is_focused", query<&WindowHandle::is_focused>},
    {"is_decorated", query<&WindowHandle::is_decorated>},
    {"is_resizable", query<&WindowHandle::is_resizable>},
    {"is_visible", query<&WindowHandle::is_visible>},
    {"is_minimized",
     [](Invoke& i) { native(i, [](GtkWindow* w) { return Json(gdk_state_has(w, GDK_WINDOW_STATE_ICONIFIED)); }); }},
    {"is_always_on_top",
     [](Invoke& i) { native(i, [](GtkWindow* w) { return Json(gdk_state_has(w, GDK_WINDOW_STATE_ABOVE)); }); }},
    {"is_maximizable",
     [](Invoke& i) { native(i, [](GtkWindow* w) { return Json(bool(gtk_window_get_resizable(w))); }); }},
    {"is_minimizable", [](Invoke& i) { native(i, [](GtkWindow*) { return Json(true); }); }},
    {"is_closable",
     [](Invoke& i) { native(i, [](GtkWindow* w) { return Json(bool(gtk_window_get_deletable(w))); }); }},
    {"is_enabled",
     [](Invoke& i) { native(i, [](GtkWindow* w) { return Json(bool(gtk_widget_is_sensitive(GTK_WIDGET(w)))); }); }},
    {"current_monitor", [](Invoke& i) { native(i, [](GtkWindow* w) { return current_monitor(w); }); }},
    {"primary_monitor", [](Invoke& i) { monitor_query(i, primary_monitor); }},
    {"available_monitors", [](Invoke& i) { monitor_query(i, available_monitors); }},
    {"monitor_from_point", monitor_at_point},
    {"cursor_position", [](Invoke& i) { monitor_query(i, cursor_position); }},
    {"theme", [](Invoke& i) { monitor_query(i, theme_name); }},
    {"get_all_windows", get_all_windows},
    {"internal_toggle_maximize", internal_toggle_maximize},
    // Changing the calling window.
    {"create", [](Invoke& i) { i.reject(kCreateFromPage); }},
    {"close", request<&WindowHandle::close>},
    {"destroy", request<&WindowHandle::close>},
    {"show", request<&WindowHandle::show>},
    {"hide", request<&WindowHandle::hide>},
    {"set_focus", request<&WindowHandle::focus>},
    {"maximize", request<&WindowHandle::maximize>},
    {"unmaximize", request<&WindowHandle::unmaximize>},
    {"toggle_maximize", request<&WindowHandle::toggle_maximize>},
    {"center", request<&WindowHandle::center>},
    {"set_title", set_title},
    {"set_size", set_size},
    {"set_decorations", set_decorations},
    {"set_fullscreen", set_fullscreen},
    {"set_position", set_position},
    {"minimize",
     [](Invoke& i) { native(i, [](GtkWindow* w) { gtk_window_iconify(w); return Json(); }); }},
    {"unminimize",
     [](Invoke& i) { native(i, [](GtkWindow* w) { gtk_window_deiconify(w); return Json(); }); }},
    {"request_user_attention",
     [](Invoke& i) { native(i, [](GtkWindow* w) { gtk_window_set_urgency_hint(w, TRUE); return Json(); }); }},
    {"set_always_on_top", [](Invoke& i) { native_bool<set_keep_above>(i, "always_on_top"); }},
    {"set_always_on_bottom", [](Invoke& i) { native_bool<set_keep_below>(i, "always_on_bottom"); }},
    {"set_resizable", [](Invoke& i) { native_bool<set_resizable>(i, "resizable"); }},
    {"set_closable", [](Invoke& i) { native_bool<set_deletable>(i, "closable"); }},
    {"set_enabled", [](Invoke& i) { native_bool<set_sensitive>(i, "enabled"); }},
    {"set_skip_taskbar", [](Invoke& i) { native_bool<set_skip_taskbar>(i, "skip"); }},
    {"set_focusable", [](Invoke& i) { native_bool<set_accept_focus>(i, "focusable"); }},
    {"set_visible_on_all_workspaces",
     [](Invoke& i) { native_bool<set_sticky>(i, "visible_on_all_workspaces"); }},
};

}  // namespace

bool dispatch_window(std::string_view command, Invoke& invoke) {
  // The first match wins, so a second row with the same name would not be reached.
  for (const auto& e : kHandlers) {
    if (e.name == command) {
      e.handler(invoke);
      return true;
    }
  }
  // The rest of the group has no counterpart here (platform-only commands,
  // cursor and taskbar effects GTK 3 does not offer).
  auto all = group_commands("window");
  // False means the name is not in this group and the invoke has not been answered; after true it
  // has been handed to a handler or rejected.
  if (std::find(all.begin(), all.end(), command) == all.end()) return false;
  invoke.reject(not_supported_text(command));
  return true;
}

}  // namespace fw::core::detail
