// The operations of a window handle. Each runs on the GTK thread: at once
// when called there, otherwise queued and waited for (navigation and data
// clearing are only queued).
#include <algorithm>
#include <cmath>

#include "framework/app/app_state.hpp"
#include "framework/app/main_thread.hpp"
#include "framework/app/main_thread_control.hpp"
#include "framework/window/window_record.hpp"

namespace fw {
namespace {

constexpr const char* kWindowGone = "the window has been closed";
constexpr const char* kBadAddress = "the web view shows no valid address";

using detail::WindowRecord;
using Result = std::expected<void, std::string>;

// Runs `f(record)` on the GTK thread and waits; the window must still exist.
template <class F>
auto on_gtk(const std::shared_ptr<WindowRecord>& record, F&& f)
    -> std::invoke_result_t<F, WindowRecord&> {
  using R = std::invoke_result_t<F, WindowRecord&>;
  // R differs per operation, so the error is built in place with std::unexpect, which fits every
  // value type.
  if (!record) return R(std::unexpect, kWindowGone);
  // The closure holds the record by shared pointer, so it stays valid even if the handle goes away
  // meanwhile. It is mutable so that `f` may change its own captures, as with_webview's does.
  auto result = main_thread::call([record, f = std::forward<F>(f)]() mutable -> R {
    // Looked at on the GTK thread, just before use: the window may have been destroyed while the
    // call was queued.
    if (!record->window) return R(std::unexpect, kWindowGone);
    return f(*record);
  });
  if (!result) return R(std::unexpect, main_thread::kUndeliverableText);
  return std::move(*result);
}

// Queues `f(record)` on the GTK thread without waiting.
template <class F>
Result queue_on_gtk(const std::shared_ptr<WindowRecord>& record, F&& f) {
  if (!record) return std::unexpected(kWindowGone);
  // An early answer from the calling thread. The window can still go before the closure runs, so
  // that checks again and then drops the request silently, although success was already reported.
  if (!record->alive.load()) return std::unexpected(kWindowGone);
  auto posted = main_thread::post([record, f = std::forward<F>(f)]() mutable {
    if (record->window) f(*record);
  });
  if (!posted) return std::unexpected(main_thread::kUndeliverableText);
  return {};
}

// Rounds to whole pixels, never below 1: 0 becomes 1 and 640.5 becomes 641.
int px(double v) { return static_cast<int>(std::lround(std::max(1.0, v))); }

// label() returns a reference, so a handle without a record needs a string that outlives the call.
const std::string& empty_label() {
  static const std::string empty;
  return empty;
}

}  // namespace

WindowHandle::WindowHandle(std::shared_ptr<detail::WindowRecord> record) : record_(std::move(record)) {}

const std::string& WindowHandle::label() const { return record_ ? record_->label : empty_label(); }

// A snapshot only: the window may be destroyed right after the answer, so operations do their own
// check.
bool WindowHandle::is_alive() const { return record_ && record_->alive.load(); }

Result WindowHandle::show() const {
  return on_gtk(record_, [](WindowRecord& r) -> Result {
    gtk_widget_show(GTK_WIDGET(r.window));
    return {};
  });
}

Result WindowHandle::hide() const {
  return on_gtk(record_, [](WindowRecord& r) -> Result {
    gtk_widget_hide(GTK_WIDGET(r.window));
    return {};
  });
}

Result WindowHandle::focus() const {
  return on_gtk(record_, [](WindowRecord& r) -> Result {
    gtk_window_present(r.window);
    gtk_widget_grab_focus(GTK_WIDGET(r.webview));
    return {};
  });
}

Result WindowHandle::set_inner_size(double width, double height) const {
  return on_gtk(record_, [width, height](WindowRecord& r) -> Result {
    int w = px(width), h = px(height);
    // The resize takes effect later, through the window manager. The wanted size is kept so that a
    // center() straight after it does not calculate with the old one.
    r.requested_size = std::pair{w, h};
    gtk_window_resize(r.window, w, h);
    return {};
  });
}

// Centres the window with its frame in the work area of its current monitor, which leaves out
// panels and docks.
Result WindowHandle::center() const {
  return on_gtk(record_, [](WindowRecord& r) -> Result {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(r.window));
    if (!gdk_window || !gtk_widget_get_mapped(GTK_WIDGET(r.window))) {
      // Not on screen yet: GTK centres it when it is mapped.
      gtk_window_set_position(r.window, GTK_WIN_POS_CENTER);
      return {};
    }
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(r.window));
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk_window);
    if (!monitor) return std::unexpected("no monitor to centre the window on");
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int w = 0, h = 0;
    // A requested size takes precedence over the size GTK reports, which may still be the one
    // before the resize.
    if (r.requested_size) {
      w = r.requested_size->first;
      h = r.requested_size->second;
    } else {
      gtk_window_get_size(r.window, &w, &h);
    }
    // The window manager's frame: what it adds around the inner area now.
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk_window, &frame);
    // The frame's share is the difference between the outer and inner size, at least 0. It is
    // measured now and assumed to stay the same after a pending resize.
    int extra_w = std::max(0, frame.width - gdk_window_get_width(gdk_window));
    int extra_h = std::max(0, frame.height - gdk_window_get_height(gdk_window));
    // For a work area of 1920x1080 at 0,0, a size of 800x600 and a frame adding 2 and 30, x is
    // (1920 - 800 - 2) / 2 = 559 and y is (1080 - 600 - 30) / 2 = 225. Adding area.x and area.y
    // keeps the window on its own monitor.
    gtk_window_move(r.window, area.x + (area.width - w - extra_w) / 2, area.y + (area.height - h - extra_h) / 2);
    return {};
  });
}

Result WindowHandle::set_fullscreen(bool on) const {
  return on_gtk(record_, [on](WindowRecord& r) -> Result {
    if (on)
      gtk_window_fullscreen(r.window);
    else
      gtk_window_unfullscreen(r.window);
    // Remembers the request for is_fullscreen, which has no window state to read before the window
    // is realized.
    r.fullscreen = on;
    return {};
  });
}

Result WindowHandle::maximize() const {
  return on_gtk(record_, [](WindowRecord& r) -> Result {
    gtk_window_maximize(r.window);
    return {};
  });
}

Result WindowHandle::unmaximize() const {
  return on_gtk(record_, [](WindowRecord& r) -> Result {
    gtk_window_unmaximize(r.window);
    return {};
  });
}

Result WindowHandle::toggle_maximize() const {
  return on_gtk(record_, [](WindowRecord& r) -> Result {
    // Reading and changing the state happen in one closure on the GTK thread, so no other
    // operation of a handle comes between them.
    if (gtk_window_is_maximized(r.window))
      gtk_window_unmaximize(r.window);
    else
      gtk_window_maximize(r.window);
    return {};
  });
}

Result WindowHandle::set_decorations(bool on) const {
  return on_gtk(record_, [on](WindowRecord& r) -> Result {
    gtk_window_set_decorated(r.window, on);
    return {};
  });
}

Result WindowHandle::set_title(const std::string& title) const {
  // The title is copied into the closure and does not depend on the caller's string.
  return on_gtk(record_, [title](WindowRecord& r) -> Result {
    gtk_window_set_title(r.window, title.c_str());
    return {};
  });
}

// Asks the window to close just as its close button does, so a handler may still refuse. Success
// means the request was made, not that the window is gone.
Result WindowHandle::close() const {
  return on_gtk(record_, [](WindowRecord& r) -> Result {
    gtk_window_close(r.window);
    return {};
  });
}

// No address yet and an address that does not parse give the same error.
std::expected<url::Url, std::string> WindowHandle::current_url() const {
  return on_gtk(record_, [](WindowRecord& r) -> std::expected<url::Url, std::string> {
    const char* uri = webkit_web_view_get_uri(r.webview);
    if (!uri) return std::unexpected(kBadAddress);
    auto parsed = url::parse(uri);
    if (!parsed) return std::unexpected(kBadAddress);
    return std::move(*parsed);
  });
}

Result WindowHandle::navigate(const url::Url& to) const {
  // The address is copied out as text first, because the closure may run after `to` is gone.
  return queue_on_gtk(record_, [href = to.href()](WindowRecord& r) {
    webkit_web_view_load_uri(r.webview, href.c_str());
  });
}

Result WindowHandle::clear_all_browsing_data() const {
  return queue_on_gtk(record_, [](WindowRecord& r) {
    WebKitWebsiteDataManager* manager = webkit_web_view_get_website_data_manager(r.webview);
    // The time span 0 covers data of any age. No callback is passed, so neither completion nor
    // failure is reported. The data manager belongs to the web context, so other windows on the
    // same context lose their data too.
    webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, nullptr, nullptr);
  });
}

// `fn` is moved into the closure and runs once; the caller waits until it returns. It does not run
// at all when the window is gone.
Result WindowHandle::with_webview(std::move_only_function<void(WebKitWebView*)> fn) const {
  return on_gtk(record_, [fn = std::move(fn)](WindowRecord& r) mutable -> Result {
    fn(r.webview);
    return {};
  });
}

Result WindowHandle::on_window_event(WindowEventHandler handler) const {
  if (!record_) return std::unexpected(kWindowGone);
  // The handler list is changed on the GTK thread, without a lock. If the window is gone when the
  // closure runs, the handler is dropped although the caller was told of success.
  bool queued = main_thread::detail::post_later([record = record_, h = std::move(handler)]() mutable {
    if (record->window) record->handlers.push_back(std::move(h));
  });
  if (!queued) return std::unexpected(main_thread::kUndeliverableText);
  return {};
}

std::expected<std::string, std::string> WindowHandle::title() const {
  return on_gtk(record_, [](WindowRecord& r) -> std::expected<std::string, std::string> {
    // GTK returns null when no title is set; this becomes an empty string.
    const char* t = gtk_window_get_title(r.window);
    return std::string(t ? t : "");
  });
}

std::expected<Size, std::string> WindowHandle::inner_size() const {
  return on_gtk(record_, [](WindowRecord& r) -> std::expected<Size, std::string> {
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(r.webview), &a);
    // The web view's allocation is the page area proper, but it means something only once the
    // window is realized. Before that the size set for the window is the best answer.
    if (gtk_widget_get_realized(GTK_WIDGET(r.window))) return Size{double(a.width), double(a.height)};
    int w = 0, h = 0;
    gtk_window_get_size(r.window, &w, &h);
    return Size{double(w), double(h)};
  });
}

std::expected<Size, std::string> WindowHandle::outer_size() const {
  return on_gtk(record_, [](WindowRecord& r) -> std::expected<Size, std::string> {
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(r.window));
    // Without a GdkWindow there is no frame to measure yet, so the result equals the inner size.
    if (!gw) {
      int w = 0, h = 0;
      gtk_window_get_size(r.window, &w, &h);
      return Size{double(w), double(h)};
    }
    GdkRectangle frame;
    gdk_window_get_frame_extents(gw, &frame);
    return Size{double(frame.width), double(frame.height)};
  });
}

std::expected<Position, std::string> WindowHandle::inner_position() const {
  return on_gtk(record_, [](WindowRecord& r) -> std::expected<Position, std::string> {
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(r.window));
    int x = 0, y = 0;
    // The origin is that of the window's content in root coordinates; outer_position reads the
    // frame's corner instead. Before the window is realized both fall back to the same GTK
    // position.
    if (gw)
      gdk_window_get_origin(gw, &x, &y);
    else
      gtk_window_get_position(r.window, &x, &y);
    return Position{x, y};
  });
}

std::expected<Position, std::string> WindowHandle::outer_position() const {
  return on_gtk(record_, [](WindowRecord& r) -> std::expected<Position, std::string> {
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(r.window));
    int x = 0, y = 0;
    if (gw) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(gw, &frame);
      x = frame.x;
      y = frame.y;
    } else {
      gtk_window_get_position(r.window, &x, &y);
    }
    return Position{x, y};
  });
}

std::expected<double, std::string> WindowHandle::scale_factor() const {
  return on_gtk(record_, [](WindowRecord& r) -> std::expected<double, std::string> {
    // GTK gives a whole number here, so the result has no fractional part.
    return double(gtk_widget_get_scale_factor(GTK_WIDGET(r.window)));
  });
}

std::expected<bool, std::string> WindowHandle::is_maximized() const {
  return on_gtk(record_, [](WindowRecord& r) -> std::expected<bool, std::string> {
    return bool(gtk_window_is_maximized(r.window));
  });
}

std::expected<bool, std::string> WindowHandle::is_fullscreen() const {
  return on_gtk(record_, [](WindowRecord& r) -> std::expected<bool, std::string> {
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(r.window));
    // The actual window state is preferred, since the window manager can change it without
    // set_fullscreen being called. The recorded flag serves only until the window is realized.
    if (gw) return (gdk_window_get_state(gw) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return r.fullscreen;
  });
}

std::expected<bool, std::string> WindowHandle::is_decorated() const {
  return on_gtk(record_, [](WindowRecord& r) -> std::expected<bool, std::string> {
    return bool(gtk_window_get_decorated(r.window));
  });
}

std::expected<bool, std::string> WindowHandle::is_visible() const {
  return on_gtk(record_, [](WindowRecord& r) -> std::expected<bool, std::string> {
    // Tells whether the window is set to be shown; a minimized or covered window still counts as
    // visible.
    return bool(gtk_widget_get_visible(GTK_WIDGET(r.window)));
  });
}

std::expected<bool, std::string> WindowHandle::is_focused() const {
  return on_gtk(record_, [](WindowRecord& r) -> std::expected<bool, std::string> {
    return bool(gtk_window_has_toplevel_focus(r.window));
  });
}

std::expected<bool, std::string> WindowHandle::is_resizable() const {
  return on_gtk(record_, [](WindowRecord& r) -> std::expected<bool, std::string> {
    return bool(gtk_window_get_resizable(r.window));
  });
}

}  // namespace fw
