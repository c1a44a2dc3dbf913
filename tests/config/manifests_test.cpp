// The permission manifests and the expansion of permission names into
// command keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "config/manifests.hpp"
#include "framework/core/groups.hpp"

namespace {

using vorlu::config::build_manifests;
using vorlu::config::expand_permission;

// Follows permission names from the manifests, through expand_permission, to the command keys they
// allow or deny. A name without a prefix belongs to the application manifest and expands to the
// bare command, while "core:window:allow-title" belongs to a group and expands to
// "plugin:window|title". A name ending in ":default" stands for a set, and the set of "core" in
// turn names the sets of the groups. The tests first check the structure of the manifests, then
// exact expansions and their counts, and finally names that must be refused.
bool contains(const std::vector<std::string>& keys, std::string_view key) {
  return std::ranges::find(keys, key) != keys.end();
}

// Bare group names, as fw::core::group_commands takes them; the manifest key is the same name with
// "core:" in front.
constexpr std::string_view kGroups[] = {"app",      "event",   "image",  "menu",  "path",
                                        "resources", "tray",   "webview", "window"};

TEST(Manifests, CollectionHoldsTheAppCoreAndNineGroupManifests) {
  const auto manifests = build_manifests();
  std::vector<std::string> keys;
  // The collection iterates in key order, and "_" sorts before "c" in ASCII, so the application
  // manifest comes first in the expected list.
  for (const auto& [key, manifest] : manifests) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"__app-acl__", "core", "core:app", "core:event",
                                            "core:image", "core:menu", "core:path",
                                            "core:resources", "core:tray", "core:webview",
                                            "core:window"}));
  for (const auto& [key, manifest] : manifests) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(manifest.permission_sets.empty());
    EXPECT_FALSE(manifest.global_scope_schema.has_value());
    // Only the application manifest goes without a default set; the test of "default" further down
    // depends on this.
    EXPECT_EQ(manifest.default_set.has_value(), key != "__app-acl__");
    // Lookups go by the map key, so a permission stored under another key than its identifier
    // could not be found by its own name.
    for (const auto& [id, permission] : manifest.permissions) EXPECT_EQ(id, permission.identifier);
  }
}

TEST(Manifests, EveryApplicationCommandHasItsAllowAndDenyPermission) {
  const auto manifests = build_manifests();
  const auto& app = manifests.at("__app-acl__");
  // Two per command, 2 * 20 = 40. As the loop finds both permissions of each command, this count
  // also rules out extra ones.
  EXPECT_EQ(app.permissions.size(), 2 * vorlu::config::app_commands().size());
  for (std::string_view command : vorlu::config::app_commands()) {
    SCOPED_TRACE(command);
    // Identifiers have dashes where commands have underscores: "vorlu_window_ctl" gives
    // "allow-vorlu-window-ctl". The command stored inside the permission keeps its underscores.
    std::string dashed(command);
    std::ranges::replace(dashed, '_', '-');
    const auto& allow = app.permissions.at("allow-" + dashed);
    EXPECT_EQ(allow.commands_allow, std::vector<std::string>{std::string(command)});
    EXPECT_TRUE(allow.commands_deny.empty());
    const auto& deny = app.permissions.at("deny-" + dashed);
    EXPECT_TRUE(deny.commands_allow.empty());
    EXPECT_EQ(deny.commands_deny, std::vector<std::string>{std::string(command)});
  }
  EXPECT_TRUE(app.permissions.contains("allow-vorlu-signin-forget-here"));
  EXPECT_TRUE(app.permissions.contains("deny-vorlu-signin-forget-here"));
  // The public helper must build the same identifier as the manifest uses, as other tests look
  // permissions up through it.
  EXPECT_EQ(vorlu::config::allow_permission_identifier("vorlu_signin_forget_here"),
            "allow-vorlu-signin-forget-here");
}

TEST(Manifests, ApplicationCommandNames) {
  const auto commands = vorlu::config::app_commands();
  // A new command changes this count, and with it the total of 112 keys in the capability table
  // test.
  EXPECT_EQ(commands.size(), 20u);
  EXPECT_TRUE(std::ranges::is_sorted(commands));
  for (std::string_view name : {"oriv_devtools", "tts_speak", "vorlu_signin_forget_here",
                                "vorlu_update_install", "vorlu_window_ctl"})
    EXPECT_NE(std::ranges::find(commands, name), commands.end()) << name;
}

TEST(Manifests, ApplicationManifestHasNoDefaultSet) {
  const auto manifests = build_manifests();
  // Without a prefix the name is looked up in the application manifest, which has no set to offer;
  // spelling out that manifest's key does not help either.
  EXPECT_FALSE(expand_permission(manifests, "default").has_value());
  EXPECT_FALSE(expand_permission(manifests, "__app-acl__:default").has_value());
}

TEST(Manifests, EveryGroupCommandHasPermissionsAndDefaultSetsNameOnlyAllows) {
  const auto manifests = build_manifests();
  for (std::string_view group : kGroups) {
    SCOPED_TRACE(group);
    const auto& manifest = manifests.at("core:" + std::string(group));
    const auto commands = fw::core::group_commands(group);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(commands.empty());
    // One allow and one deny per command, so the window group with its 78 commands has 156.
    EXPECT_EQ(manifest.permissions.size(), 2 * commands.size());
    for (std::string_view command : commands) {
      EXPECT_TRUE(manifest.permissions.contains(vorlu::config::allow_permission_identifier(command)))
          << command;
      EXPECT_TRUE(manifest.permissions.contains(vorlu::config::deny_permission_identifier(command)))
          << command;
    }
    ASSERT_TRUE(manifest.default_set.has_value());
    EXPECT_EQ(manifest.default_set->identifier, "default");
    EXPECT_EQ(manifest.default_set->description, "");
    // Members are written without the "core:window:" kind of prefix, because they refer to
    // permissions of the same manifest. The lookup catches a set that names a permission which
    // does not exist.
    for (const auto& member : manifest.default_set->permissions) {
      EXPECT_TRUE(member.starts_with("allow-")) << member;
      EXPECT_TRUE(manifest.permissions.contains(member)) << member;
    }
  }
}

TEST(Manifests, CoreDefaultSetNamesTheGroupSetsInOrder) {
  const auto manifests = build_manifests();
  const auto& core = manifests.at("core");
  EXPECT_TRUE(core.permissions.empty());
  ASSERT_TRUE(core.default_set.has_value());
  // Here the members carry full names, since they point into other manifests. The comparison is
  // between vectors, so the order counts, and it is not the alphabetical order of kGroups.
  EXPECT_EQ(core.default_set->permissions,
            (std::vector<std::string>{"core:path:default", "core:event:default",
                                      "core:window:default", "core:webview:default",
                                      "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default",
                                      "core:tray:default"}));
}

// Builds the expected keys in the given order: keys("event", {"listen", "emit"}) gives
// "plugin:event|listen" and "plugin:event|emit".
std::vector<std::string> keys(std::string_view group, std::vector<std::string_view> commands) {
  std::vector<std::string> out;
  for (auto c : commands) out.push_back("plugin:" + std::string(group) + "|" + std::string(c));
  return out;
}

TEST(Manifests, GroupDefaultSetsExpandInTheirOrder) {
  const auto manifests = build_manifests();
  // Taken from the framework's constant, so the expected list follows the command's name if that
  // changes.
  const std::string_view framework_version = fw::core::kFrameworkVersionCommand;
  struct Case {
    std::string_view group;
    std::vector<std::string> keys;
  } cases[] = {
      {"app",
       keys("app", {"version", "name", framework_version, "identifier", "bundle_type",
                    "register_listener", "remove_listener", "supports_multiple_windows"})},
      {"event", keys("event", {"listen", "unlisten", "emit", "emit_to"})},
      {"image", keys("image", {"new", "from_bytes", "from_path", "rgba", "size"})},
      {"menu",
       keys("menu", {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get",
                     "popup", "create_default", "set_as_app_menu", "set_as_window_menu", "text",
                     "set_text", "is_enabled", "set_enabled", "set_accelerator",
                     "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp",
                     "is_checked", "set_checked", "set_icon"})},
      {"path", keys("path", {"resolve_directory", "resolve", "normalize", "join", "dirname",
                             "extname", "basename", "is_absolute"})},
      {"resources", keys("resources", {"close"})},
      {"tray", keys("tray", {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu",
                             "set_tooltip", "set_title", "set_visible", "set_temp_dir_path",
                             "set_icon_as_template", "set_icon_with_as_template",
                             "set_show_menu_on_left_click"})},
      {"webview", keys("webview", {"get_all_webviews", "webview_position", "webview_size",
                                   "internal_toggle_devtools"})},
      {"window",
       keys("window",
            {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
             "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused",
             "is_decorated", "is_resizable", "is_maximizable", "is_minimizable", "is_closable",
             "is_visible", "is_enabled", "title", "current_monitor", "primary_monitor",
             "monitor_from_point", "available_monitors", "cursor_position", "theme",
             "is_always_on_top", "activity_name", "scene_identifier",
             "internal_toggle_maximize"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    const auto expansion = expand_permission(manifests, "core:" + std::string(c.group) + ":default");
    ASSERT_TRUE(expansion.has_value()) << expansion.error();
    // Compares vectors, so a swapped, repeated or missing key fails as well as a wrong one.
    EXPECT_EQ(expansion->allow, c.keys);
    EXPECT_TRUE(expansion->deny.empty());
  }
}

TEST(Manifests, CoreDefaultExpandsToTheGrantedCoreCommands) {
  const auto manifests = build_manifests();
  const auto expansion = expand_permission(manifests, "core:default");
  ASSERT_TRUE(expansion.has_value()) << expansion.error();
  EXPECT_TRUE(expansion->deny.empty());
  EXPECT_EQ(expansion->allow.size(), 92u);
  // The set has the same size as the list, which shows that no key is granted twice.
  EXPECT_EQ(std::set<std::string>(expansion->allow.begin(), expansion->allow.end()).size(), 92u);

  EXPECT_TRUE(contains(expansion->allow, "plugin:webview|internal_toggle_devtools"));
  EXPECT_TRUE(contains(expansion->allow, "plugin:window|internal_toggle_maximize"));
  EXPECT_TRUE(contains(expansion->allow, "plugin:window|title"));
  for (std::string_view refused : {"plugin:window|close", "plugin:window|set_title",
                                   "plugin:window|set_size", "plugin:window|create"}) {
    EXPECT_FALSE(contains(expansion->allow, refused)) << refused;
  }
  // The web-view group's print command exists, has its permissions, and is not granted.
  const auto webview = fw::core::group_commands("webview");
  // Searched for by part of its name, so the test does not depend on the full spelling. The
  // assertion below must come before the iterator is dereferenced.
  const auto print = std::ranges::find_if(
      webview, [](std::string_view c) { return c.find("print") != std::string_view::npos; });
  ASSERT_NE(print, webview.end());
  EXPECT_TRUE(manifests.at("core:webview")
                  .permissions.contains(vorlu::config::allow_permission_identifier(*print)));
  EXPECT_FALSE(contains(expansion->allow, "plugin:webview|" + std::string(*print)));

  // Each group's share of the expansion.
  struct Share {
    std::string_view group;
    std::size_t granted, commands;
  } shares[] = {{"app", 8, 15},   {"event", 4, 4},  {"image", 5, 5},
                {"menu", 22, 22}, {"path", 8, 8},   {"resources", 1, 1},
                {"tray", 12, 12}, {"webview", 4, 18}, {"window", 28, 78}};
  // The granted column adds up to 92, the size of the whole expansion, so no key lies outside
  // these nine groups. The second number counts the commands a group has: of the 78 window
  // commands, 28 are granted and 50 are not.
  for (const auto& s : shares) {
    SCOPED_TRACE(s.group);
    // The closing "|" ends the group name, so a group whose name merely starts the same way would
    // not be counted.
    const std::string prefix = "plugin:" + std::string(s.group) + "|";
    EXPECT_EQ(std::ranges::count_if(expansion->allow,
                                    [&](const std::string& k) { return k.starts_with(prefix); }),
              static_cast<std::ptrdiff_t>(s.granted));
    EXPECT_EQ(fw::core::group_commands(s.group).size(), s.commands);
  }
}

TEST(Manifests, PermissionsExpandToTheirTable) {
  const auto manifests = build_manifests();
  // A deny permission fills only the deny list and an allow permission only the allow list. The
  // first two names have no prefix and yield bare commands; the last two name their group and
  // yield plugin keys.
  struct Case {
    std::string_view name;
    std::vector<std::string> allow, deny;
  } cases[] = {
      {"allow-vorlu-window-ctl", {"vorlu_window_ctl"}, {}},
      {"deny-vorlu-window-ctl", {}, {"vorlu_window_ctl"}},
      {"core:window:allow-title", {"plugin:window|title"}, {}},
      {"core:window:deny-close", {}, {"plugin:window|close"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto expansion = expand_permission(manifests, c.name);
    ASSERT_TRUE(expansion.has_value()) << expansion.error();
    EXPECT_EQ(expansion->allow, c.allow);
    EXPECT_EQ(expansion->deny, c.deny);
  }
}

TEST(Manifests, UnknownNamesFindNothing) {
  const auto manifests = build_manifests();
  // Names must match exactly. The list tries an added suffix, a capital letter and underscores for
  // dashes, then an unknown permission, an unknown group, an empty part on either side of the
  // colon and an empty name. "allow-title" exists in the window group but is not found without its
  // prefix.
  for (std::string_view name :
       {"allow-vorlu-window-ctl-x", "Allow-vorlu-window-ctl", "allow-vorlu_window_ctl",
        "core:window:allow-nothing", "core:nowhere:default", "core:window:", ":default", "",
        "allow-title"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(expand_permission(manifests, name).has_value());
  }
}

}  // namespace
