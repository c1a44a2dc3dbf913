// The access test of the command channel: a page command passes only when the
// deny table does not hold its key and a grant of the allow table matches the
// calling page's origin and the calling window's (or web view's) label.
#include "framework/channel/acl.hpp"

#include <algorithm>

namespace fw::acl {

namespace {

// The refusal reply is "Command {} not allowed by ACL" with the key in place of {}.
constexpr std::string_view kRefusalBefore = "Command ";
constexpr std::string_view kRefusalAfter = " not allowed by ACL";

// A Local grant serves only the packaged pages; a Remote grant only pages
// whose address its compiled URL pattern accepts.
bool context_matches(const GrantContext& context, const CallerOrigin& origin) {
  switch (context.kind) {
    case GrantContext::Kind::Local:
      return origin.kind == CallerOrigin::Kind::Local;
    case GrantContext::Kind::Remote:
      return origin.kind == CallerOrigin::Kind::Remote && origin.url.has_value() &&
             context.pattern != nullptr && context.pattern->test(*origin.url);
  }
  return false;
}

bool any_matches(const std::vector<url::LabelPattern>& patterns, std::string_view label) {
  return std::ranges::any_of(patterns,
                             [label](const url::LabelPattern& p) { return p.matches(label); });
}

bool labels_match(const CommandGrant& grant, std::string_view window_label,
                  std::string_view webview_label) {
  return any_matches(grant.webviews, webview_label) || any_matches(grant.windows, window_label);
}

}  // namespace

std::optional<std::vector<const CommandGrant*>> resolve_grants(const AccessAuthority& authority,
                                                               std::string_view key,
                                                               std::string_view window_label,
                                                               std::string_view webview_label,
                                                               const CallerOrigin& origin) {
  const auto entry = authority.allow.find(key);
  if (entry == authority.allow.end()) return std::nullopt;

  std::vector<const CommandGrant*> matching;
  for (const CommandGrant& grant : entry->second) {
    if (context_matches(grant.context, origin) && labels_match(grant, window_label, webview_label))
      matching.push_back(&grant);
  }
  if (matching.empty()) return std::nullopt;
  return matching;
}

std::string refusal_text(std::string_view key) {
  std::string text;
  text.reserve(kRefusalBefore.size() + key.size() + kRefusalAfter.size());
  text.append(kRefusalBefore).append(key).append(kRefusalAfter);
  return text;
}

std::optional<std::string> check_access(const AccessAuthority& authority, std::string_view key,
                                        std::string_view window_label,
                                        std::string_view webview_label,
                                        const CallerOrigin& origin) {
  // A denied key is refused whatever the allow table says about it.
  if (authority.deny.find(key) != authority.deny.end()) return refusal_text(key);
  if (!resolve_grants(authority, key, window_label, webview_label, origin))
    return refusal_text(key);
  return std::nullopt;
}

}  // namespace fw::acl
