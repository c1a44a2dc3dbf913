// Body of vorlu_open_app_window. The child gets the parser's normalised
// address, never the text the page sent.
#include "framework/channel/invoke.hpp"
#include "src/commands/gate.hpp"
#include "src/commands/panel_address.hpp"
#include "src/commands/second_instance.hpp"
#include "src/commands/system_error.hpp"
#include "src/main/addresses.hpp"

namespace vorlu::shell {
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
