// Builds the permission manifests and expands permission names into the
// command keys of the capability table.
#include "config/manifests.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "framework/core/groups.hpp"

namespace vorlu::config {

namespace {

using fw::acl::ManifestCollection;
using fw::acl::Permission;
using fw::acl::PermissionManifest;
using fw::acl::PermissionSet;

constexpr std::array<std::string_view, 20> kAppCommands = {
    "oriv_devtools",         "oriv_private_window",   "oriv_set_options",
    "tts_available",         "tts_speak",             "tts_stop",
    "vorlu_app_ready",       "vorlu_gate_open",       "vorlu_gate_show",
    "vorlu_open_app_window", "vorlu_open_window",     "vorlu_signin_forget",
    "vorlu_signin_forget_here", "vorlu_signin_mint",  "vorlu_signin_share",
    "vorlu_signin_state",    "vorlu_update_begin",    "vorlu_update_chunk",
    "vorlu_update_install",  "vorlu_window_ctl",
};

constexpr std::string_view kCoreGroupPrefix = "core:";
constexpr std::string_view kPluginKeyPrefix = "plugin:";

std::string permission_identifier(std::string_view prefix, std::string_view command) {
  std::string id(prefix);
  for (char c : command) id += c == '_' ? '-' : c;
  return id;
}

Permission allow_permission(std::string_view command) {
  return {allow_permission_identifier(command), {std::string(command)}, {}};
}

Permission deny_permission(std::string_view command) {
  return {deny_permission_identifier(command), {}, {std::string(command)}};
}

void add_command_permissions(PermissionManifest& manifest, std::string_view command) {
  for (Permission p : {allow_permission(command), deny_permission(command)}) {
    std::string id = p.identifier;
    manifest.permissions.emplace(std::move(id), std::move(p));
  }
}

PermissionSet default_set(std::vector<std::string> permissions) {
  return {std::string(kDefaultSetIdentifier), "", std::move(permissions)};
}

PermissionManifest app_manifest() {
  PermissionManifest manifest;
  for (std::string_view command : kAppCommands) add_command_permissions(manifest, command);
  return manifest;
}

// Every command of the group gets its pair of permissions; the default set
// allows the group's default commands (queries of state, never a command that
// creates, closes, moves, resizes or retitles a window or web view).
PermissionManifest core_group_manifest(const fw::core::GroupInfo& group) {
  PermissionManifest manifest;
  for (std::string_view command : group.all) add_command_permissions(manifest, command);
  std::vector<std::string> members;
  for (std::string_view command : group.defaults())
    members.push_back(allow_permission_identifier(command));
  manifest.default_set = default_set(std::move(members));
  return manifest;
}

// The default set of `core` names the groups' default sets in the framework's order.
PermissionManifest core_manifest() {
  std::vector<std::string> members;
  for (const fw::core::GroupInfo& group : fw::core::kGroups)
    members.push_back(std::string(kCoreGroupPrefix) + std::string(group.name) + ":" +
                      std::string(kDefaultSetIdentifier));
  PermissionManifest manifest;
  manifest.default_set = default_set(std::move(members));
  return manifest;
}

// The table key of a command of the manifest `manifest_key`.
std::string command_key(std::string_view manifest_key, std::string_view command) {
  if (manifest_key.starts_with(kCoreGroupPrefix))
    return std::string(kPluginKeyPrefix) + std::string(manifest_key.substr(kCoreGroupPrefix.size())) +
           "|" + std::string(command);
  return std::string(command);
}

class Expander {
 public:
  explicit Expander(const ManifestCollection& manifests) : manifests_(manifests) {}

  // `name` as written inside the manifest `context_key`: a bare identifier
  // refers to that manifest.
  std::expected<void, std::string> expand(std::string_view name, std::string_view context_key,
                                          int depth) {
    // Sets are built from fixed tables, but a cycle would never end.
    if (depth > 8) return std::unexpected("permission sets nest too deep at '" + std::string(name) + "'");
    std::string_view manifest_key = context_key;
    std::string_view identifier = name;
    if (const auto colon = name.rfind(':'); colon != std::string_view::npos) {
      manifest_key = name.substr(0, colon);
      identifier = name.substr(colon + 1);
    }
    const auto manifest = manifests_.find(std::string(manifest_key));
    if (manifest == manifests_.end())
      return std::unexpected("no permission manifest '" + std::string(manifest_key) + "' for '" +
                             std::string(name) + "'");
    const PermissionManifest& m = manifest->second;

    const PermissionSet* set = nullptr;
    if (identifier == kDefaultSetIdentifier) {
      if (m.default_set) set = &*m.default_set;
    } else if (const auto s = m.permission_sets.find(std::string(identifier));
               s != m.permission_sets.end()) {
      set = &s->second;
    }
    if (set) {
      for (const std::string& member : set->permissions)
        if (auto r = expand(member, manifest_key, depth + 1); !r) return r;
      return {};
    }
    if (identifier == kDefaultSetIdentifier)
      return std::unexpected("manifest '" + std::string(manifest_key) + "' has no default set");

    const auto p = m.permissions.find(std::string(identifier));
    if (p == m.permissions.end())
      return std::unexpected("no permission '" + std::string(name) + "'");
    for (const std::string& command : p->second.commands_allow)
      add(result_.allow, seen_allow_, command_key(manifest_key, command));
    for (const std::string& command : p->second.commands_deny)
      add(result_.deny, seen_deny_, command_key(manifest_key, command));
    return {};
  }

  Expansion take() { return std::move(result_); }

 private:
  static void add(std::vector<std::string>& out, std::set<std::string>& seen, std::string key) {
    if (seen.insert(key).second) out.push_back(std::move(key));
  }

  const ManifestCollection& manifests_;
  Expansion result_;
  std::set<std::string> seen_allow_, seen_deny_;
};

}  // namespace

std::span<const std::string_view> app_commands() { return kAppCommands; }

std::string allow_permission_identifier(std::string_view command) {
  return permission_identifier("allow-", command);
}

std::string deny_permission_identifier(std::string_view command) {
  return permission_identifier("deny-", command);
}

ManifestCollection build_manifests() {
  ManifestCollection manifests;
  manifests.emplace(std::string(kAppManifestKey), app_manifest());
  manifests.emplace(std::string(kCoreManifestKey), core_manifest());
  for (const fw::core::GroupInfo& group : fw::core::kGroups)
    manifests.emplace(std::string(kCoreGroupPrefix) + std::string(group.name),
                      core_group_manifest(group));
  return manifests;
}

std::expected<Expansion, std::string> expand_permission(const ManifestCollection& manifests,
                                                        std::string_view name) {
  Expander expander(manifests);
  if (auto r = expander.expand(name, kAppManifestKey, 0); !r) return std::unexpected(r.error());
  return expander.take();
}

}  // namespace vorlu::config
