// What the window manager knows of a process's top-level windows, read from
// the X server: names, maximized state, size.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vorlu::test {

struct XWindowInfo {
  unsigned long id = 0;
  std::string name;  // _NET_WM_NAME (UTF-8)
  bool maximized_vert = false, maximized_horz = false;
  bool hidden = false;
  int width = 0, height = 0;
};

// The managed client windows (_NET_CLIENT_LIST) whose _NET_WM_PID is `pid`.
std::vector<XWindowInfo> windows_of(pid_t pid);

// Waits until `pid` has at least one managed window; its windows then.
std::vector<XWindowInfo> wait_for_windows(pid_t pid, std::chrono::milliseconds limit);

}  // namespace vorlu::test
