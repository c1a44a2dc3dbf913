// What the X server says about the program's windows, through the standard
// X tools (xdotool, xwininfo, xprop), for checks the page cannot make itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vorlu::e2e_access {

// Standard output of a fixed command line (test inputs only); a command
// that does not end within a few seconds is cut off.
std::string capture(const std::string& command);

// Ids of the mapped top-level windows whose title is exactly `title`.
std::vector<std::string> windows_titled(const std::string& title);
// "IsViewable", "IsUnMapped", ... (empty when the window is gone).
std::string map_state(const std::string& window);
// The window's _NET_WM_NAME as UTF-8 (empty when unset or gone).
std::string net_wm_name(const std::string& window);

}  // namespace vorlu::e2e_access
