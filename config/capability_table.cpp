// Derives the capability table from the manifests: every key of the expanded
// capability gets the same four grants, with window patterns compiled per
// grant and each remote pattern compiled once and shared.
#include "config/capability_table.hpp"

#include <algorithm>
#include <memory>

#include "config/build_settings.hpp"
#include "config/manifests.hpp"

namespace vorlu::config {

namespace {

using fw::acl::CommandGrant;
using fw::acl::GrantContext;

// Returns a fresh list on each call, because the caller moves it into a single grant. The first
// pattern that fails to compile ends the work, and its text is put in the error.
std::expected<std::vector<fw::url::LabelPattern>, std::string> compile_window_patterns() {
  std::vector<fw::url::LabelPattern> patterns;
  for (std::string_view text : kWindowPatterns) {
    auto compiled = fw::url::LabelPattern::compile(text);
    if (!compiled)
      return std::unexpected("window pattern '" + std::string(text) + "': " + compiled.error());
    patterns.push_back(std::move(*compiled));
  }
  return patterns;
}

// A component missing from the pattern text and one given as an empty string are treated alike by
// remote_pattern_init.
bool absent_or_empty(const std::optional<std::string>& component) {
  return !component || component->empty();
}

// Every key gets the same grants; `table` receives them for `keys`.
std::expected<void, std::string> fill(fw::acl::CapabilityTable& table,
                                       const std::vector<std::string>& keys,
                                       const std::vector<GrantContext>& contexts) {
  for (const std::string& key : keys) {
    std::vector<CommandGrant> grants;
    for (const GrantContext& context : contexts) {
      auto windows = compile_window_patterns();
      if (!windows) return std::unexpected(windows.error());
      // The context is copied into the grant. For a remote context this copies the shared pointer,
      // while the window patterns are moved in.
      grants.push_back(CommandGrant{context, std::move(*windows), {}, std::nullopt});
    }
    // Replaces any grants already stored under the key. If compiling fails, earlier keys stay
    // filled, and build_access_authority then returns the error instead of the table.
    table.insert_or_assign(key, std::move(grants));
  }
  return {};
}

}  // namespace

PlatformHosts build_platform_hosts() {
  return {build::platform_host, build::platform_second_host, build::platform_domain};
}

std::array<std::string, 3> remote_pattern_texts(const PlatformHosts& hosts) {
  return {"https://" + std::string(hosts.host), "https://" + std::string(hosts.second_host),
          "https://*." + std::string(hosts.domain)};
}

// The order matters to build_access_authority, which expands the names one by one: the core
// default set first, then one allow permission per command.
std::vector<std::string> capability_permissions() {
  std::vector<std::string> names{std::string(kCoreManifestKey) + ":" +
                                 std::string(kDefaultSetIdentifier)};
  for (std::string_view command : app_commands())
    names.push_back(allow_permission_identifier(command));
  return names;
}

// For a text with only scheme and host, the result has an empty port and "*" for path, query and
// fragment. Without these defaults, an empty component would match only an empty value, and pages
// with a query would be refused.
std::expected<fw::url::UrlPatternInit, std::string> remote_pattern_init(std::string_view text) {
  auto init = fw::url::UrlPattern::parse_constructor_string(text);
  if (!init) return std::unexpected(init.error());
  // The text names a host and no port: only the scheme's default port matches.
  init->port = "";
  if (absent_or_empty(init->search)) init->search = "*";
  if (absent_or_empty(init->hash)) init->hash = "*";
  if (absent_or_empty(init->pathname) || *init->pathname == "/") init->pathname = "*";
  return init;
}

std::expected<fw::url::UrlPattern, std::string> compile_remote_pattern(std::string_view text) {
  auto init = remote_pattern_init(text);
  if (!init) return std::unexpected(init.error());
  return fw::url::UrlPattern::compile(*init);
}

// Expands the permissions into keys, builds the contexts, then fills both tables. Any failure
// returns an error and no partial authority.
std::expected<fw::acl::AccessAuthority, std::string> build_access_authority(
    fw::acl::ManifestCollection manifests, const PlatformHosts& hosts) {
  std::vector<std::string> allow_keys, deny_keys;
  for (const std::string& name : capability_permissions()) {
    auto expansion = expand_permission(manifests, name);
    if (!expansion) return std::unexpected(expansion.error());
    // Several permissions may expand to the same key. The search keeps the first occurrence, so
    // each key is filled once and the order stays stable.
    for (std::string& key : expansion->allow)
      if (std::ranges::find(allow_keys, key) == allow_keys.end()) allow_keys.push_back(std::move(key));
    for (std::string& key : expansion->deny)
      if (std::ranges::find(deny_keys, key) == deny_keys.end()) deny_keys.push_back(std::move(key));
  }

  // A default GrantContext comes first and the three remote patterns follow, which makes four
  // grants per key.
  std::vector<GrantContext> contexts{GrantContext{}};  // the packaged pages
  for (const std::string& text : remote_pattern_texts(hosts)) {
    auto pattern = compile_remote_pattern(text);
    if (!pattern) return std::unexpected("URL pattern '" + text + "': " + pattern.error());
    contexts.push_back(GrantContext{GrantContext::Kind::Remote, text,
                                    std::make_shared<const fw::url::UrlPattern>(std::move(*pattern))});
  }

  fw::acl::AccessAuthority authority;
  // Moved only now, because expand_permission has been reading the collection above. From here on,
  // it must be reached through authority.manifests.
  authority.manifests = std::move(manifests);
  if (auto r = fill(authority.allow, allow_keys, contexts); !r) return std::unexpected(r.error());
  // Denied keys get the same contexts and windows as allowed ones, so a denial covers the same
  // callers as a grant.
  if (auto r = fill(authority.deny, deny_keys, contexts); !r) return std::unexpected(r.error());
  // The application's own manifest subjects its commands to the table even
  // when a packaged page calls them.
  authority.app_manifest_present = authority.manifests.contains(std::string(kAppManifestKey));
  return authority;
}

}  // namespace vorlu::config
