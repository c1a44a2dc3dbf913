// Windows and their web views. A WindowHandle is cheap to copy and may be used
// from any thread: every operation is carried out on the GTK thread (at once
// when called there; otherwise queued and, unless it says otherwise, waited
// for). Operations report failure as an error text, among them the window
// being gone and the event loop having ended (main_thread::kUndeliverableText).
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/url/url.hpp"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWindow GtkWindow;

namespace fw {

struct WindowContent {
  enum class Kind { External, Packaged };
  Kind kind = Kind::Packaged;
  std::optional<url::Url> url;  // External
  std::string page = "index.html";  // Packaged: asset path, served by the app-asset scheme

  static WindowContent external(url::Url u) { return {Kind::External, std::move(u), {}}; }
  static WindowContent packaged(std::string p) { return {Kind::Packaged, std::nullopt, std::move(p)}; }
};

struct WindowSettings {
  std::string label;  // unique in the process
  WindowContent content;
  std::string title;
  double width = 800, height = 600;  // inner size, logical pixels
  std::optional<std::pair<double, double>> min_size;
  bool maximized = false;
  bool visible = true;
  bool focused = true;
  bool decorations = true;
  bool resizable = true;
  bool fullscreen = false;
  bool always_on_top = false;
  bool drag_drop_handler = true;  // false: drops stay with the web engine and the page
  // Scripts for the main frame only, run at document start after the framework's own.
  std::vector<std::string> init_scripts;
};

enum class WindowEventKind { Focused, Unfocused, Resized, Moved, CloseRequested, Destroyed };

struct WindowEvent {
  WindowEventKind kind;
  int x = 0, y = 0, width = 0, height = 0;
};

using WindowEventHandler = std::function<void(const WindowEvent&)>;

struct Size {
  double width = 0, height = 0;
};
struct Position {
  int x = 0, y = 0;
};

namespace detail {
struct WindowRecord;
}

class WindowHandle {
 public:
  explicit WindowHandle(std::shared_ptr<detail::WindowRecord> record);
  const std::string& label() const;

  std::expected<void, std::string> show() const;
  std::expected<void, std::string> hide() const;
  std::expected<void, std::string> focus() const;
  std::expected<void, std::string> set_inner_size(double width, double height) const;
  std::expected<void, std::string> center() const;
  std::expected<void, std::string> set_fullscreen(bool on) const;
  std::expected<void, std::string> maximize() const;
  std::expected<void, std::string> unmaximize() const;
  std::expected<void, std::string> toggle_maximize() const;
  std::expected<void, std::string> set_decorations(bool on) const;
  std::expected<void, std::string> set_title(const std::string& title) const;
  std::expected<void, std::string> close() const;

  // The address the web view shows now (waited for).
  std::expected<url::Url, std::string> current_url() const;
  // Queued and not waited for: an error only when the request cannot be delivered.
  std::expected<void, std::string> navigate(const url::Url& to) const;
  std::expected<void, std::string> clear_all_browsing_data() const;
  // Runs `fn` with the native web view on the GTK thread (at once when called there).
  std::expected<void, std::string> with_webview(std::move_only_function<void(WebKitWebView*)> fn) const;
  // Adds a handler of this window's events; the registration is queued.
  std::expected<void, std::string> on_window_event(WindowEventHandler handler) const;

  // Queries.
  std::expected<std::string, std::string> title() const;
  std::expected<Size, std::string> inner_size() const;  // logical pixels
  std::expected<Size, std::string> outer_size() const;
  std::expected<Position, std::string> inner_position() const;
  std::expected<Position, std::string> outer_position() const;
  std::expected<double, std::string> scale_factor() const;
  std::expected<bool, std::string> is_maximized() const;
  std::expected<bool, std::string> is_fullscreen() const;
  std::expected<bool, std::string> is_decorated() const;
  std::expected<bool, std::string> is_visible() const;
  std::expected<bool, std::string> is_focused() const;
  std::expected<bool, std::string> is_resizable() const;
  bool is_alive() const;

  const std::shared_ptr<detail::WindowRecord>& record() const { return record_; }

 private:
  std::shared_ptr<detail::WindowRecord> record_;
};

}  // namespace fw
