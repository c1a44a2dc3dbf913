// Building a window with its one web view from WindowSettings, and creating
// windows through the application handle from any thread.
#include <cmath>

#include "framework/app/app_state.hpp"
#include "framework/app/main_thread.hpp"
#include "framework/assets/assets.hpp"
#include "framework/channel/bridge.hpp"
#include "framework/window/window_labels.hpp"
#include "framework/window/window_record.hpp"
#include "framework/window/window_signals.hpp"

namespace fw {
namespace {

// Rounds to whole pixels with a minimum of 1: 0.4 gives 1 and 799.5 gives 800.
int to_pixels(double v) { return static_cast<int>(std::lround(std::max(1.0, v))); }

// Must run on the GTK thread; create_window sees to that. Errors are returned only before the
// label is registered. A failure return added further down would also have to take the label out
// of app->windows again.
std::expected<WindowHandle, std::string> build_window(const std::shared_ptr<detail::AppState>& app,
                                                      WindowSettings settings) {
  if (auto bad = window_label_error(settings.label)) return std::unexpected(*bad);
  auto record = std::make_shared<detail::WindowRecord>();
  record->label = settings.label;
  record->app = app;
  {
    // Check and insertion share one lock, so two callers cannot both claim a label. The lock is
    // released before any GTK work.
    std::lock_guard lock(app->windows_mutex);
    if (app->windows.contains(settings.label)) return std::unexpected(label_in_use_text(settings.label));
    app->windows.emplace(settings.label, record);
  }

  WebKitWebContext* context = detail::web_context(*app);
  auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // The scripts are attached before the web view exists and thus before its first load. The
  // context and content manager are construct-only properties, hence g_object_new.
  channel::attach(content.get(), *app, record, settings.init_scripts);
  auto* webview = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                               "user-content-manager", content.get(), nullptr));
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  record->window = window;
  record->webview = webview;
  // Set once both pointers are in place, because queue_on_gtk turns requests away until then.
  record->alive.store(true);

  gtk_window_set_title(window, settings.title.c_str());
  int w = to_pixels(settings.width), h = to_pixels(settings.height);
  gtk_window_set_default_size(window, w, h);
  record->width = w;
  record->height = h;
  if (settings.min_size) {
    GdkGeometry hints{};
    hints.min_width = to_pixels(settings.min_size->first);
    hints.min_height = to_pixels(settings.min_size->second);
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_decorated(window, settings.decorations);
  gtk_window_set_resizable(window, settings.resizable);
  gtk_window_set_keep_above(window, settings.always_on_top);
  if (GdkPixbuf* icon = detail::default_icon(*app)) gtk_window_set_icon(window, icon);
  if (!settings.focused) gtk_window_set_focus_on_map(window, FALSE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webview));

  // Signals are connected before the window is maximized, loaded or shown, so that the events this
  // causes are not missed.
  channel::connect_load_tracking(webview, *app, record);
  detail::connect_window_signals(record);
  if (settings.drag_drop_handler) detail::connect_drop_handler(record);

  if (settings.maximized) gtk_window_maximize(window);
  if (settings.fullscreen) {
    gtk_window_fullscreen(window);
    // is_fullscreen answers from this flag while the window has no GdkWindow.
    record->fullscreen = true;
  }

  // External content without a url falls back to the packaged page.
  std::string address = settings.content.kind == WindowContent::Kind::External && settings.content.url
                            ? settings.content.url->href()
                            : assets::page_uri(settings.content.page);
  webkit_web_view_load_uri(webview, address.c_str());

  // Shown even when the window stays hidden: showing a window later does not show its children.
  gtk_widget_show(GTK_WIDGET(webview));
  if (settings.visible) {
    gtk_widget_show(GTK_WIDGET(window));
    if (settings.focused) {
      gtk_window_present(window);
      gtk_widget_grab_focus(GTK_WIDGET(webview));
    }
  }
  return WindowHandle(record);
}

}  // namespace

std::expected<WindowHandle, std::string> AppHandle::create_window(WindowSettings settings) const {
  // Two results are nested: the outer one tells whether the call reached the GTK thread, the inner
  // one is build_window's own.
  auto result = main_thread::call(
      [state = state_, s = std::move(settings)]() mutable { return build_window(state, std::move(s)); });
  if (!result) return std::unexpected(std::string(main_thread::kUndeliverableText));
  return std::move(*result);
}

}  // namespace fw
