// Body of vorlu_open_app_window and the start of a second instance. The
// child gets the parser's normalised address, never the page's own text.
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "framework/channel/invoke.hpp"
#include "src/commands/child_process.hpp"
#include "src/commands/gate.hpp"
#include "src/commands/panel_address.hpp"
#include "src/commands/second_instance.hpp"
#include "src/commands/system_error.hpp"
#include "src/main/addresses.hpp"

namespace vorlu::shell {
namespace {

constexpr const char* kSelfExe = "/proc/self/exe";

}  // namespace

std::expected<std::string, int> own_executable_path() {
  char buffer[PATH_MAX];
  ssize_t n = readlink(kSelfExe, buffer, sizeof buffer);
  if (n < 0) return std::unexpected(errno);
  if (static_cast<size_t>(n) >= sizeof buffer) return std::unexpected(ENAMETOOLONG);
  return std::string(buffer, static_cast<size_t>(n));
}

std::expected<int, int> start_second_instance(const std::string& address) {
  auto path = own_executable_path();
  if (!path) return std::unexpected(path.error());
  // Exec through /proc/self/exe: it names this very image even when the file
  // at the path has been replaced or removed by an update meanwhile.
  ChildSpec spec{.program = kSelfExe, .argv0 = *path, .args = {address}};
  auto pid = start_child(spec);
  if (!pid) return std::unexpected(pid.error());
  release_child(*pid);
  return static_cast<int>(*pid);
}

void open_app_window_body(fw::Invoke invoke) {
  auto url = invoke.required_string("url");
  if (!url) return invoke.reject(url.error());
  auto address = accept_panel_host_address(*url, panel_url());
  if (!address) {
    switch (address.error()) {
      case AddressRefusal::NoPanelAddress:
        return invoke.reject(kOpenAppNoPanelText);
      case AddressRefusal::BadAddress:
        return invoke.reject(kOpenAppBadAddressText);
      case AddressRefusal::ForeignHost:
        return invoke.reject(kOpenAppForeignHostText);
    }
  }
  auto started = start_second_instance(address->href());
  if (!started) return invoke.reject(system_error_text(started.error()));
  invoke.resolve(nullptr);
}

}  // namespace vorlu::shell
