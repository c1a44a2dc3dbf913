// The host rule shared by the panel-window and second-instance commands.
#include "src/commands/panel_address.hpp"

namespace vorlu::shell {

bool on_panel_host(const fw::url::Url& address, const fw::url::Url& panel) {
  return address.scheme() == "https" && address.has_host() && address.record().host == panel.record().host;
}

std::expected<fw::url::Url, AddressRefusal> accept_panel_host_address(std::string_view text,
                                                                      std::string_view panel_text) {
  auto panel = fw::url::parse(panel_text);
  if (!panel) return std::unexpected(AddressRefusal::NoPanelAddress);
  auto address = fw::url::parse(text);
  if (!address) return std::unexpected(AddressRefusal::BadAddress);
  if (!on_panel_host(*address, *panel)) return std::unexpected(AddressRefusal::ForeignHost);
  return *address;
}

}  // namespace vorlu::shell
