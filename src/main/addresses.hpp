// The two addresses of the shell: the built-in panel address and the address
// the main window opens, fixed once at start-up.
#pragma once

#include <string>
#include <string_view>

#include "config/build_settings.hpp"

namespace vorlu::shell {

// "https://" + platform host, no port, no path.
inline const std::string& platform_origin() {
  static const std::string origin = "https://" + std::string(config::build::platform_host);
  return origin;
}

// PANEL_URL: the panel page on the platform's web origin.
inline const std::string& panel_url() {
  static const std::string url = platform_origin() + "/app/kb?standalone=1&sv=1.1.0.11";
  return url;
}

// start_url: set once by the process entry before any other thread exists,
// never changed afterwards.
const std::string& start_url();
void set_start_url(std::string value);

}  // namespace vorlu::shell
