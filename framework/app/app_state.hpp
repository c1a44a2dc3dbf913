// The application's shared state behind AppHandle: the context, the set-up
// step and command handler, the state registry, the windows by label, the
// web context and the event listeners. Fields marked "GTK thread" are touched
// only there; the others are guarded by their own mutex.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "framework/app/app.hpp"
#include "framework/app/gobject_ptr.hpp"

namespace fw::detail {

struct WindowRecord;

// A page handler registered through the event group, for one document.
struct PageListener {
  std::string webview;
  std::string doc;  // the bridge's nonce of the document that registered it
  std::string event;
  std::uint64_t id = 0;
};

struct NativeListener {
  std::uint64_t id = 0;
  std::string event;
  EventListener fn;
};

struct AppState {
  AppContext context;
  SetupStep setup;
  CommandHandler handler;
  // Proves a channel message comes from the framework's own bridge script.
  std::string channel_key;
  // Schemes served by the framework; pages on them are the application's own.
  std::set<std::string, std::less<>> custom_schemes;
  std::weak_ptr<AppState> self;

  mutable std::mutex registry_mutex;
  std::unordered_map<std::type_index, std::shared_ptr<void>> registry;

  mutable std::mutex windows_mutex;
  std::map<std::string, std::shared_ptr<WindowRecord>, std::less<>> windows;

  std::mutex native_mutex;
  std::vector<NativeListener> native_listeners;
  std::atomic<std::uint64_t> next_listener_id{1};

  // GTK thread.
  GObjectPtr<WebKitWebContext> web_context;
  GObjectPtr<GdkPixbuf> default_icon;
  GMainLoop* loop = nullptr;
  int exit_code = 0;
  std::vector<PageListener> page_listeners;
};

// The web context shared by every web view of the application, made on first use.
WebKitWebContext* web_context(AppState& app);
// The default window icon from the context, or nullptr.
GdkPixbuf* default_icon(AppState& app);
// Ends the loop with `code` (GTK thread).
void quit_loop(AppState& app, int code);
// A window left the registry (GTK thread): ends the loop when it was the last.
void window_removed(AppState& app);

}  // namespace fw::detail
