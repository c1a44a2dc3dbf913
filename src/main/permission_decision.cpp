// The permission decision without the web engine: hosts are compared as the
// URL parser serialises them; scheme, port, path and query play no part.
#include "framework/url/url.hpp"
#include "src/main/permission_policy.hpp"

namespace vorlu::shell {

std::optional<std::string> permission_host_of(std::string_view start_url) {
  const auto parsed = fw::url::parse(start_url);
  if (!parsed || !parsed->has_host()) return std::nullopt;
  return parsed->hostname();
}

PermissionVerdict decide_permission(const std::optional<std::string>& policy_host, const char* current_uri,
                                    PermissionKind kind) {
  if (current_uri == nullptr) return PermissionVerdict::Deny;
  const auto here = fw::url::parse(current_uri);
  if (!here || !here->has_host()) return PermissionVerdict::Deny;
  if (!policy_host || here->hostname() != *policy_host) return PermissionVerdict::Deny;
  switch (kind) {
    case PermissionKind::Geolocation:
    case PermissionKind::UserMedia:
      return PermissionVerdict::Allow;
    case PermissionKind::Other:
      break;
  }
  return PermissionVerdict::Deny;
}

}  // namespace vorlu::shell
