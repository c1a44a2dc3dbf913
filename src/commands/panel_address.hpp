// Addresses a page may send the shell to: absolute https addresses on the
// host of the panel address. Port, user information, path, query and
// fragment are not looked at.
#pragma once

#include <expected>
#include <string_view>

#include "framework/url/url.hpp"

namespace vorlu::shell {

enum class AddressRefusal { NoPanelAddress, BadAddress, ForeignHost };

// True when `address` is https with a host equal (as serialised) to `panel`'s.
bool on_panel_host(const fw::url::Url& address, const fw::url::Url& panel);

// Parses `text` with no base and applies on_panel_host against `panel_text`.
std::expected<fw::url::Url, AddressRefusal> accept_panel_host_address(std::string_view text,
                                                                      std::string_view panel_text);

}  // namespace vorlu::shell
