// Small helpers of the end-to-end tests: a larger virtual screen, and looks
// at the shell's windows and processes through the X server and /proc.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vorlu::e2e {

// A second, larger virtual screen with its own window manager, so sizes up
// to the largest a page may ask for fit on it; DISPLAY points at it while
// it runs (for the shell started afterwards and for the X tools below).
class BigDisplay {
 public:
  BigDisplay() = default;
  ~BigDisplay();
  BigDisplay(const BigDisplay&) = delete;
  BigDisplay& operator=(const BigDisplay&) = delete;
  bool start(int width, int height);
  void stop();

 private:
  pid_t xvfb_ = -1, wm_ = -1;
  std::string display_, old_display_;
};

// The standard output of a command run through /bin/sh (test inputs only).
std::string run_capture(const std::string& command);

// Processes whose command line is exactly `argv` (found through /proc).
std::vector<pid_t> processes_with_cmdline(const std::vector<std::string>& argv);

// Top-level X window ids of a process (xdotool), visible or not.
std::vector<std::string> windows_of(pid_t pid);
// The X window with that exact title, if any.
std::optional<std::string> window_named(const std::string& title);
// _NET_WM_STATE of a window, e.g. "_NET_WM_STATE_FULLSCREEN, ...".
std::string wm_state(const std::string& window);
// _NET_FRAME_EXTENTS of a window ("left, right, top, bottom"), empty when unset.
std::string frame_extents(const std::string& window);
std::string active_window();

// Polls `check` every 50 ms until it is true or `limit` has passed.
template <class F>
bool eventually(F check, std::chrono::milliseconds limit = std::chrono::milliseconds(8000)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (check()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    struct timespec ts {0, 50'000'000};
    nanosleep(&ts, nullptr);
  }
}

}  // namespace vorlu::e2e
