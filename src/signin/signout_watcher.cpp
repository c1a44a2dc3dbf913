// The sign-out-elsewhere check, its watcher thread and its focus handler.
#include "src/signin/signout_watcher.hpp"

#include <chrono>
#include <thread>

#include "shared-signin/src/shared_dir.hpp"
#include "shared-signin/src/signin_log.hpp"
#include "shared-signin/src/signin_switch.hpp"
#include "src/signin/reset_web_view.hpp"

namespace vorlu::shell {
namespace {

// Each check compares the stamp in the shared directory with the process-wide last_signed_out_at,
// and a newer stamp makes the window clear its data and load start_url. The watcher thread and the
// focus handler run the same check against that one baseline, so a sign-out recorded by one is no
// longer newer for the other. The thread ends at the first false result, while the handler ignores
// it.
constexpr std::chrono::nanoseconds kWatchInterval = std::chrono::seconds(1) + std::chrono::nanoseconds(500'000'000);
constexpr std::string_view kSignedOutElsewhere =
    "signed out elsewhere: clearing this app's cookies and showing the sign-in wall";

}  // namespace

bool check_signed_out_elsewhere(const fw::WindowHandle& window, std::string_view start_url) {
  const std::int64_t stamp = signin::read_signed_out_at(signin::shared_dir());
  // With a baseline of 100, a stamp of 100 does nothing; 160 triggers the clearing and becomes the
  // baseline.
  if (stamp > signin::last_signed_out_at.load(std::memory_order_seq_cst)) {
    // Stored before the clearing, so later checks do not clear again for the same stamp.
    signin::exchange_last_signed_out_at(stamp);
    signin::log_signin(kSignedOutElsewhere);
    // A start_url that does not parse leaves the cleared view where it is.
    auto target = fw::url::parse(start_url);
    // With a target, the delivery result stands in for the probe below.
    const bool delivered = clear_data_then_load(window, target).has_value();
    if (target) return delivered;
  }
  // The probe: does the web view still answer?
  auto current = window.current_url();
  return current.has_value();
}

void signed_out_watcher(WatcherState state) {
  for (;;) {
    // Sleeping first puts the first check one interval after the start.
    std::this_thread::sleep_for(kWatchInterval);
    if (!check_signed_out_elsewhere(state.window, state.start_url)) return;
  }
}

void on_main_window_event(const WatcherState& state, const fw::WindowEvent& event) {
  if (event.kind != fw::WindowEventKind::Focused) return;
  (void)check_signed_out_elsewhere(state.window, state.start_url);
}

void start_signed_out_watching(const WatcherState& state) {
  (void)state.window.on_window_event(
      [handler_state = state](const fw::WindowEvent& event) { on_main_window_event(handler_state, event); });
  std::thread(signed_out_watcher, state).detach();
}

}  // namespace vorlu::shell
