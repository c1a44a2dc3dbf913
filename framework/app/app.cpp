// AppBuilder, App and AppHandle: building the application from its context,
// running the GTK loop with the set-up step at its start, the exit request
// and the state registry.
#include "framework/app/app.hpp"

#include <gtk/gtk.h>
#include <sys/random.h>

#include <cstdio>
#include <cstdlib>

#include "framework/app/app_state.hpp"
#include "framework/app/main_thread_control.hpp"
#include "framework/assets/assets.hpp"
#include "framework/window/window_record.hpp"

namespace fw {
namespace {

constexpr const char* kGtkInitFailed = "failed to initialise GTK (is a display available?)";
constexpr const char* kSetupFailed = "failed to setup app";

// 32 random bytes as hex: the per-process channel key.
std::string random_key() {
  unsigned char bytes[32];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      std::fputs("cannot read random bytes for the channel key\n", stderr);
      std::abort();
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key += hex[b >> 4];
    key += hex[b & 15];
  }
  return key;
}

gboolean run_setup(gpointer data) {
  auto* state = static_cast<detail::AppState*>(data);
  if (state->setup) {
    auto step = std::move(state->setup);
    state->setup = nullptr;
    AppHandle handle(state->self.lock());
    std::expected<void, std::string> result;
    try {
      result = step(handle);
    } catch (const std::exception& e) {
      result = std::unexpected(std::string(e.what()));
    }
    if (!result) {
      std::fprintf(stderr, "%s: %s\n", kSetupFailed, result.error().c_str());
      std::abort();
    }
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

namespace detail {

std::shared_ptr<void> state_get(const AppState& app, std::type_index type) {
  std::lock_guard lock(app.registry_mutex);
  auto it = app.registry.find(type);
  return it == app.registry.end() ? nullptr : it->second;
}

bool state_put(AppState& app, std::type_index type, std::shared_ptr<void> value) {
  std::lock_guard lock(app.registry_mutex);
  return app.registry.emplace(type, std::move(value)).second;
}

void quit_loop(AppState& app, int code) {
  // Only the first end counts: windows closed while the loop winds down keep
  // the code of the exit request.
  if (!app.loop || !g_main_loop_is_running(app.loop)) return;
  app.exit_code = code;
  g_main_loop_quit(app.loop);
}

void window_removed(AppState& app) {
  bool empty;
  {
    std::lock_guard lock(app.windows_mutex);
    empty = app.windows.empty();
  }
  if (empty) quit_loop(app, 0);
}

}  // namespace detail

AppHandle::AppHandle(std::shared_ptr<detail::AppState> state) : state_(std::move(state)) {}

const AppContext& AppHandle::context() const { return state_->context; }

std::expected<void, main_thread::Undeliverable> AppHandle::request_exit(int code) const {
  return main_thread::post([state = state_, code] { detail::quit_loop(*state, code); });
}

void AppHandle::cleanup_before_exit() const {
  // Nothing may reach the GTK thread any more: drop what still waits for it.
  main_thread::detail::loop_ended();
}

std::optional<WindowHandle> AppHandle::get_window(std::string_view label) const {
  std::lock_guard lock(state_->windows_mutex);
  auto it = state_->windows.find(label);
  if (it == state_->windows.end()) return std::nullopt;
  return WindowHandle(it->second);
}

std::vector<WindowHandle> AppHandle::windows() const {
  std::lock_guard lock(state_->windows_mutex);
  std::vector<WindowHandle> out;
  for (auto& [label, record] : state_->windows) out.emplace_back(record);
  return out;
}

App::App(std::shared_ptr<detail::AppState> state) : state_(std::move(state)) {}

AppHandle App::handle() const { return AppHandle(state_); }

int App::run() {
  auto& state = *state_;
  state.exit_code = 0;
  state.loop = g_main_loop_new(nullptr, FALSE);
  g_idle_add_full(G_PRIORITY_HIGH, run_setup, &state, nullptr);
  main_thread::detail::loop_started();
  g_main_loop_run(state.loop);
  main_thread::detail::loop_ended();
  g_main_loop_unref(state.loop);
  state.loop = nullptr;

  // Windows still open when an exit was requested go now, with their events.
  std::vector<std::shared_ptr<detail::WindowRecord>> open;
  {
    std::lock_guard lock(state.windows_mutex);
    for (auto& [label, record] : state.windows) open.push_back(record);
  }
  for (auto& record : open) {
    if (record->window) gtk_widget_destroy(GTK_WIDGET(record->window));
  }
  for (int i = 0; i < 200 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
  return state.exit_code;
}

AppBuilder::AppBuilder() : state_(std::make_shared<detail::AppState>()) {
  state_->self = state_;
  state_->channel_key = random_key();
  state_->custom_schemes.emplace(assets::kScheme);
}

AppBuilder& AppBuilder::setup(SetupStep step) {
  state_->setup = std::move(step);
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
  state_->handler = std::move(handler);
  return *this;
}

std::expected<App, std::string> AppBuilder::build(AppContext context) && {
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string(kGtkInitFailed));
  main_thread::detail::adopt_current_thread();
  state_->context = std::move(context);
  return App(std::move(state_));
}

}  // namespace fw
