// The permission vocabulary of the application: its own manifest with an
// allow and a deny permission per page command, the manifests of the
// framework's core command groups with their default sets, and the rule that
// expands a permission name into command keys.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/channel/acl.hpp"

namespace vorlu::config {

inline constexpr std::string_view kAppManifestKey = "__app-acl__";
inline constexpr std::string_view kCoreManifestKey = "core";
inline constexpr std::string_view kDefaultSetIdentifier = "default";

// The application's page commands, in name order.
std::span<const std::string_view> app_commands();

// "allow-" or "deny-" followed by the command with every '_' turned into '-'.
std::string allow_permission_identifier(std::string_view command);
std::string deny_permission_identifier(std::string_view command);

// The 11 manifests, keyed by manifest key. Each core group's default set
// allows the group's default commands, in the framework's order.
fw::acl::ManifestCollection build_manifests();

// What a permission name stands for: command keys for the allow table and for
// the deny table, each in first-seen order without repeats. A core group's
// command becomes "plugin:<group>|<command>", an application command keeps its
// bare name.
struct Expansion {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

// `name` is "<manifest key>:<identifier>" (the identifier "default" naming the
// manifest's default set) or a bare identifier of the application's manifest.
// A name that is in no manifest is an error.
std::expected<Expansion, std::string> expand_permission(const fw::acl::ManifestCollection& manifests,
                                                        std::string_view name);

}  // namespace vorlu::config
