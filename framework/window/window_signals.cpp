// Window signals. Every connection holds its own reference to the record, so
// a handler never sees a freed record however late GTK calls it.
#include "framework/window/window_signals.hpp"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "framework/app/app_state.hpp"
#include "framework/channel/bridge.hpp"

namespace fw::detail {
namespace {

using Holder = std::shared_ptr<WindowRecord>;

void release_holder(gpointer data, GClosure*) { delete static_cast<Holder*>(data); }

WindowRecord& rec(gpointer data) { return **static_cast<Holder*>(data); }

template <class F>
void connect(gpointer instance, const char* signal, F handler, const Holder& record) {
  g_signal_connect_data(instance, signal, G_CALLBACK(handler), new Holder(record), release_holder,
                        GConnectFlags(0));
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  dispatch_window_event(rec(data), {WindowEventKind::CloseRequested});
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  Holder record = *static_cast<Holder*>(data);
  if (!record->window) return;
  record->alive.store(false);
  dispatch_window_event(*record, {WindowEventKind::Destroyed});
  record->handlers.clear();
  auto app = record->app.lock();
  if (app) {
    channel::forget_webview(*app, record->label);
    std::lock_guard lock(app->windows_mutex);
    auto it = app->windows.find(record->label);
    if (it != app->windows.end() && it->second == record) app->windows.erase(it);
  }
  record->window = nullptr;
  record->webview = nullptr;
  if (app) window_removed(*app);
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  auto& r = rec(data);
  int x = 0, y = 0, w = 0, h = 0;
  gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
  gtk_window_get_size(GTK_WINDOW(widget), &w, &h);
  if (r.requested_size && r.requested_size->first == w && r.requested_size->second == h)
    r.requested_size.reset();
  bool resized = w != r.width || h != r.height;
  bool moved = x != r.x || y != r.y;
  r.x = x;
  r.y = y;
  r.width = w;
  r.height = h;
  if (resized) dispatch_window_event(r, {WindowEventKind::Resized, x, y, w, h});
  if (moved) dispatch_window_event(r, {WindowEventKind::Moved, x, y, w, h});
  return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  dispatch_window_event(rec(data), {WindowEventKind::Focused});
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  dispatch_window_event(rec(data), {WindowEventKind::Unfocused});
  return FALSE;
}

gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  rec(data).fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

void on_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* selection, guint, guint,
                  gpointer data) {
  auto& r = rec(data);
  auto app = r.app.lock();
  if (!app || !selection) return;
  char** uris = gtk_selection_data_get_uris(selection);
  if (!uris) return;
  nlohmann::json paths = nlohmann::json::array();
  for (char** u = uris; *u; ++u) {
    if (char* path = g_filename_from_uri(*u, nullptr, nullptr)) {
      paths.push_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  if (paths.empty()) return;
  (void)AppHandle(app).emit(kDragDropEvent, {{"window", r.label}, {"paths", std::move(paths)}});
}

}  // namespace

void dispatch_window_event(WindowRecord& record, const WindowEvent& event) {
  // A handler may add handlers; call the ones present now.
  auto handlers = record.handlers;
  for (auto& h : handlers) {
    try {
      h(event);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "window event handler of %s failed: %s\n", record.label.c_str(), e.what());
    }
  }
}

void connect_window_signals(const std::shared_ptr<WindowRecord>& record) {
  GtkWindow* w = record->window;
  connect(w, "delete-event", on_delete, record);
  connect(w, "destroy", on_destroy, record);
  connect(w, "configure-event", on_configure, record);
  connect(w, "focus-in-event", on_focus_in, record);
  connect(w, "focus-out-event", on_focus_out, record);
  connect(w, "window-state-event", on_state, record);
}

void connect_drop_handler(const std::shared_ptr<WindowRecord>& record) {
  connect(record->webview, "drag-data-received", on_drag_data, record);
}

}  // namespace fw::detail
