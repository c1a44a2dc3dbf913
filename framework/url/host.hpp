// Host parsing of the URL Standard: domains (IDNA to ASCII), IPv4 in every
// number form, IPv6, and opaque hosts of non-special schemes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fw::url::detail {

// Parses `input` and returns the serialised host ("[...]" for IPv6), or
// nullopt on failure. `is_opaque` is true for non-special schemes.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

// Domain to ASCII with beStrict false; nullopt on failure.
std::optional<std::string> domain_to_ascii(std::string_view domain);

bool is_forbidden_host_code_point(unsigned char c);
bool is_forbidden_domain_code_point(unsigned char c);

}  // namespace fw::url::detail
