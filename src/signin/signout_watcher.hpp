// Noticing a sign-out made elsewhere: a newer stamp in the shared directory
// clears the main window's browsing data and sends it back to start_url.
// Checked every 1.5 s by a detached thread and whenever the window gains focus.
#pragma once

#include <string>
#include <string_view>

#include "framework/window/window.hpp"

namespace vorlu::shell {

struct WatcherState {
  fw::WindowHandle window;  // the main window
  std::string start_url;
};

// One check; true while the main window's web view still answers.
bool check_signed_out_elsewhere(const fw::WindowHandle& window, std::string_view start_url);

// The watcher thread's body: checks every 1.5 s until a check yields false.
void signed_out_watcher(WatcherState state);

// The main window's event handler: a check each time the window gains focus.
void on_main_window_event(const WatcherState& state, const fw::WindowEvent& event);

// Registers the focus handler on the main window, then starts the watcher
// on a detached thread, each with its own copy of the state.
void start_signed_out_watching(const WatcherState& state);

}  // namespace vorlu::shell
