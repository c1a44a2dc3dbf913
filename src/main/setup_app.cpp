// The set-up step, run once on the GTK thread before any window exists.
// The web-view functions run inside with_webview, which the framework runs at
// once on this thread, so the policy is in place before the new view handles
// any event.
#include "src/main/setup_app.hpp"

#include "shared-signin/src/handoff.hpp"
#include "shared-signin/src/signin_switch.hpp"
#include "src/main/boot_language.hpp"
#include "src/main/fatal.hpp"
#include "src/main/permission_policy.hpp"
#include "src/scripts/init_script.hpp"
#include "src/signin/signout_watcher.hpp"
#include "src/update/update_slot.hpp"

namespace vorlu::shell {
namespace {

constexpr const char* kInvalidStartAddress = "invalid start address";

// Exact and case-sensitive, on the first four bytes.
bool is_external(const std::string& address) { return address.starts_with("http"); }

}  // namespace

fw::WindowSettings main_window_settings(const std::string& address, const SetupData& data) {
  fw::WindowSettings s;
  s.label = kMainLabel;
  if (is_external(address)) {
    auto url = fw::url::parse(address);
    if (!url) fatal(kInvalidStartAddress);
    s.content = fw::WindowContent::external(std::move(*url));
  } else {
    s.content = fw::WindowContent::packaged("index.html");
  }
  s.title = data.title;
  s.width = 1280;
  s.height = 800;
  s.min_size = std::pair{480.0, 360.0};
  s.maximized = true;
  s.visible = true;
  s.drag_drop_handler = false;
  s.init_scripts = {main_window_init_script(*data.start_url, boot_language())};
  return s;
}

std::expected<void, std::string> setup_app(fw::AppHandle& app, SetupData data) {
  const std::string& start = *data.start_url;
  app.manage<UpdateSlot>();

  const std::string address = signin::start_up_handoff(start);

  auto window = app.create_window(main_window_settings(address, data));
  if (!window) return std::unexpected(window.error());

  (void)window->with_webview([](WebKitWebView* view) { enable_webrtc(view); });
  if (is_external(start)) {
    (void)window->with_webview([host = permission_host_of(start)](WebKitWebView* view) mutable {
      connect_permission_policy(std::move(host), view);
    });
  }

  if (signin::shared_signin_enabled()) start_signed_out_watching(WatcherState{*window, start});
  return {};
}

}  // namespace vorlu::shell
