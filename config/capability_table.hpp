// The capability table: which command key each window and page origin may
// call, derived from the permission manifests, and the access authority that
// carries it into the application context.
#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>

#include "framework/channel/acl.hpp"

namespace vorlu::config {

// Window labels the capability grants: exactly "main", or beginning with
// "vorlu-battle-" or "private-".
inline constexpr std::array<std::string_view, 3> kWindowPatterns = {"main", "vorlu-battle-*",
                                                                    "private-*"};

// The platform's hosts, fixed at build time.
struct PlatformHosts {
  std::string_view host;         // the web host
  std::string_view second_host;  // another host of the platform
  std::string_view domain;       // both hosts are subdomains of it
};
PlatformHosts build_platform_hosts();

// The three remote pattern texts, in grant order: "https://" + host,
// "https://" + second host, "https://*." + domain.
std::array<std::string, 3> remote_pattern_texts(const PlatformHosts& hosts);

// The permission names the capability lists: the core default set and the
// application's allow permission of every page command.
std::vector<std::string> capability_permissions();

// A remote pattern from its constructor-string text, with the defaults that
// keep it to the scheme's own port and leave path, query and fragment open.
std::expected<fw::url::UrlPatternInit, std::string> remote_pattern_init(std::string_view text);
std::expected<fw::url::UrlPattern, std::string> compile_remote_pattern(std::string_view text);

// Expands the capability's permissions and gives every key the four grants
// (packaged pages, then the three remote patterns), each for kWindowPatterns.
std::expected<fw::acl::AccessAuthority, std::string> build_access_authority(
    fw::acl::ManifestCollection manifests, const PlatformHosts& hosts);

}  // namespace vorlu::config
