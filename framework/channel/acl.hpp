// Access rules of the command channel: permission manifests, the capability
// table of grants per command key, and the access test every page command
// passes before anything handles it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/url/label_pattern.hpp"
#include "framework/url/url.hpp"
#include "framework/url/url_pattern.hpp"

namespace fw::acl {

struct Permission {
  std::string identifier;
  std::vector<std::string> commands_allow;
  std::vector<std::string> commands_deny;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;        // by identifier
  std::map<std::string, PermissionSet> permission_sets;  // by identifier
  std::optional<nlohmann::json> global_scope_schema;
};

// Keyed by manifest key ("__app-acl__", "core", "core:window", ...).
using ManifestCollection = std::map<std::string, PermissionManifest>;

struct GrantContext {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Local;
  std::string pattern_text;                        // Remote only
  std::shared_ptr<const url::UrlPattern> pattern;  // Remote only, compiled once
};

struct CommandGrant {
  GrantContext context;
  std::vector<url::LabelPattern> windows;
  std::vector<url::LabelPattern> webviews;
  std::optional<std::string> scope;
};

// Command key ("vorlu_window_ctl", "plugin:window|title") to its grants, in order.
using CapabilityTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct AccessAuthority {
  ManifestCollection manifests;
  CapabilityTable allow;
  CapabilityTable deny;
  std::map<std::string, nlohmann::json> command_scopes;
  std::map<std::string, nlohmann::json> global_scopes;
  bool app_manifest_present = false;
};

struct CallerOrigin {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Local;
  std::optional<url::Url> url;  // Remote: the page's address
};

// The matching grants of `key`, in table order, or nullopt when none matches.
std::optional<std::vector<const CommandGrant*>> resolve_grants(const AccessAuthority& authority,
                                                               std::string_view key,
                                                               std::string_view window_label,
                                                               std::string_view webview_label,
                                                               const CallerOrigin& origin);

// The refusal text: "Command {} not allowed by ACL" with the key as sent.
std::string refusal_text(std::string_view key);

// The whole test: deny table, then allow table with matching grants.
// nullopt when the command may pass, else the refusal text.
std::optional<std::string> check_access(const AccessAuthority& authority, std::string_view key,
                                        std::string_view window_label,
                                        std::string_view webview_label, const CallerOrigin& origin);

}  // namespace fw::acl
