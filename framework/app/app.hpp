// The application: built from the context, one set-up step and one command
// handler; run gives the calling (main) thread to the GTK loop.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>

#include <nlohmann/json.hpp>

#include "framework/app/context.hpp"
#include "framework/app/main_thread.hpp"
#include "framework/window/window.hpp"

namespace fw {

class Invoke;
class AppHandle;

namespace detail {
struct AppState;
std::shared_ptr<void> state_get(const AppState& app, std::type_index type);
bool state_put(AppState& app, std::type_index type, std::shared_ptr<void> value);
}  // namespace detail

// Called once on the GTK thread when the loop is ready, before any window exists.
using SetupStep = std::move_only_function<std::expected<void, std::string>(AppHandle&)>;
// Called on the GTK thread for every command that passed the access test and is
// not a "plugin:" key. Returns whether it took the invoke.
using CommandHandler = std::function<bool(Invoke)>;
using EventListener = std::function<void(const nlohmann::json& payload)>;

class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<detail::AppState> state);

  const AppContext& context() const;

  // State registry keyed by type: constructs a T in place. When a T is already
  // registered the registered one stays and false is returned.
  template <class T, class... Args>
  bool manage(Args&&... args) const {
    return detail::state_put(*state_, typeid(T), std::make_shared<T>(std::forward<Args>(args)...));
  }
  template <class T>
  T* state() const {
    return static_cast<T*>(detail::state_get(*state_, typeid(T)).get());
  }

  // Ends the event loop with `code`; from any thread.
  std::expected<void, main_thread::Undeliverable> request_exit(int code) const;
  // What the framework does before the process ends without the loop's help.
  void cleanup_before_exit() const;

  // Event names: letters, digits, '-', '/', ':' and '_'.
  std::expected<void, std::string> emit(std::string_view event, const nlohmann::json& payload) const;
  // The same, with the payload's keys reaching the pages in the order written.
  std::expected<void, std::string> emit_ordered(std::string_view event,
                                                const nlohmann::ordered_json& payload) const;
  std::uint64_t listen(std::string event, EventListener listener) const;
  void unlisten(std::uint64_t id) const;

  // Builds a window on the GTK thread (waited for when called elsewhere). A label
  // already in use is refused.
  std::expected<WindowHandle, std::string> create_window(WindowSettings settings) const;
  std::optional<WindowHandle> get_window(std::string_view label) const;
  std::vector<WindowHandle> windows() const;

  const std::shared_ptr<detail::AppState>& state_ptr() const { return state_; }

 private:
  std::shared_ptr<detail::AppState> state_;
};

class App {
 public:
  // Runs the loop; the set-up step runs once when it is ready. Returns the loop's
  // exit code: 0 after the last window closed, or the code of request_exit.
  int run();
  AppHandle handle() const;

  explicit App(std::shared_ptr<detail::AppState> state);

 private:
  std::shared_ptr<detail::AppState> state_;
};

class AppBuilder {
 public:
  AppBuilder();  // the framework's defaults: per-process channel key, page scripts, core groups
  AppBuilder& setup(SetupStep step);
  AppBuilder& invoke_handler(CommandHandler handler);
  // Fails (as an error value) when GTK cannot start or a core group cannot be set up.
  std::expected<App, std::string> build(AppContext context) &&;

 private:
  std::shared_ptr<detail::AppState> state_;
};

}  // namespace fw
