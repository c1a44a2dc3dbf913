// The names of the framework's core command groups and of every command in
// each. A page reaches a command as "plugin:<group>|<command>". Each group's
// list starts with its default commands, in the order of the group's default
// permission set, followed by the commands no default set grants. The
// permission manifests are built from these lists.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace fw::core {

// The app group's command that reports the framework's own version.
inline constexpr std::string_view kFrameworkVersionCommand = "framework_version";

namespace groups_detail {

using namespace std::string_view_literals;

inline constexpr std::array kApp = {
    // default
    "version"sv, "name"sv, kFrameworkVersionCommand, "identifier"sv, "bundle_type"sv,
    "register_listener"sv, "remove_listener"sv, "supports_multiple_windows"sv,
    // not granted by default
    "show"sv, "hide"sv, "default_window_icon"sv, "fetch_data_store_identifiers"sv,
    "remove_data_store"sv, "set_app_theme"sv, "set_dock_visibility"sv};

inline constexpr std::array kEvent = {"listen"sv, "unlisten"sv, "emit"sv, "emit_to"sv};

inline constexpr std::array kImage = {"new"sv, "from_bytes"sv, "from_path"sv, "rgba"sv, "size"sv};

inline constexpr std::array kMenu = {
    "new"sv, "append"sv, "prepend"sv, "insert"sv, "remove"sv, "remove_at"sv, "items"sv, "get"sv,
    "popup"sv, "create_default"sv, "set_as_app_menu"sv, "set_as_window_menu"sv, "text"sv,
    "set_text"sv, "is_enabled"sv, "set_enabled"sv, "set_accelerator"sv,
    "set_as_windows_menu_for_nsapp"sv, "set_as_help_menu_for_nsapp"sv, "is_checked"sv,
    "set_checked"sv, "set_icon"sv};

inline constexpr std::array kPath = {"resolve_directory"sv, "resolve"sv, "normalize"sv, "join"sv,
                                     "dirname"sv, "extname"sv, "basename"sv, "is_absolute"sv};

inline constexpr std::array kResources = {"close"sv};

inline constexpr std::array kTray = {
    "new"sv, "get_by_id"sv, "remove_by_id"sv, "set_icon"sv, "set_menu"sv, "set_tooltip"sv,
    "set_title"sv, "set_visible"sv, "set_temp_dir_path"sv, "set_icon_as_template"sv,
    "set_icon_with_as_template"sv, "set_show_menu_on_left_click"sv};

inline constexpr std::array kWebview = {
    // default
    "get_all_webviews"sv, "webview_position"sv, "webview_size"sv, "internal_toggle_devtools"sv,
    // not granted by default
    "create_webview"sv, "create_webview_window"sv, "webview_close"sv, "webview_show"sv,
    "webview_hide"sv, "set_webview_position"sv, "set_webview_size"sv, "set_webview_focus"sv,
    "set_webview_zoom"sv, "set_webview_background_color"sv, "reparent"sv, "print"sv,
    "set_webview_auto_resize"sv, "clear_all_browsing_data"sv};

inline constexpr std::array kWindow = {
    // default: queries, and the two internal toggles
    "get_all_windows"sv, "scale_factor"sv, "inner_position"sv, "outer_position"sv, "inner_size"sv,
    "outer_size"sv, "is_fullscreen"sv, "is_minimized"sv, "is_maximized"sv, "is_focused"sv,
    "is_decorated"sv, "is_resizable"sv, "is_maximizable"sv, "is_minimizable"sv, "is_closable"sv,
    "is_visible"sv, "is_enabled"sv, "title"sv, "current_monitor"sv, "primary_monitor"sv,
    "monitor_from_point"sv, "available_monitors"sv, "cursor_position"sv, "theme"sv,
    "is_always_on_top"sv, "activity_name"sv, "scene_identifier"sv, "internal_toggle_maximize"sv,
    // not granted by default: everything that changes a window
    "create"sv, "close"sv, "destroy"sv, "show"sv, "hide"sv, "set_size"sv, "set_title"sv,
    "set_decorations"sv, "set_focus"sv, "maximize"sv, "unmaximize"sv, "minimize"sv,
    "unminimize"sv, "toggle_maximize"sv, "center"sv, "request_user_attention"sv,
    "set_resizable"sv, "set_maximizable"sv, "set_minimizable"sv, "set_closable"sv,
    "set_enabled"sv, "set_position"sv, "set_min_size"sv, "set_max_size"sv,
    "set_size_constraints"sv, "set_fullscreen"sv, "set_simple_fullscreen"sv,
    "set_always_on_top"sv, "set_always_on_bottom"sv, "set_visible_on_all_workspaces"sv,
    "set_content_protected"sv, "set_shadow"sv, "set_effects"sv, "set_icon"sv,
    "set_skip_taskbar"sv, "set_cursor_grab"sv, "set_cursor_visible"sv, "set_cursor_icon"sv,
    "set_cursor_position"sv, "set_ignore_cursor_events"sv, "start_dragging"sv,
    "start_resize_dragging"sv, "set_progress_bar"sv, "set_badge_count"sv, "set_badge_label"sv,
    "set_overlay_icon"sv, "set_title_bar_style"sv, "set_theme"sv, "set_background_color"sv,
    "set_focusable"sv};

}  // namespace groups_detail

struct GroupInfo {
  std::string_view name;                   // "window"; its manifest key is "core:" + name
  std::span<const std::string_view> all;   // every command of the group
  std::size_t default_count;               // the first default_count of `all` form the default set
  std::span<const std::string_view> defaults() const { return all.first(default_count); }
};

// In the order of the core default set.
inline constexpr std::array<GroupInfo, 9> kGroups = {{
    {"path", groups_detail::kPath, groups_detail::kPath.size()},
    {"event", groups_detail::kEvent, groups_detail::kEvent.size()},
    {"window", groups_detail::kWindow, 28},
    {"webview", groups_detail::kWebview, 4},
    {"app", groups_detail::kApp, 8},
    {"image", groups_detail::kImage, groups_detail::kImage.size()},
    {"resources", groups_detail::kResources, groups_detail::kResources.size()},
    {"menu", groups_detail::kMenu, groups_detail::kMenu.size()},
    {"tray", groups_detail::kTray, groups_detail::kTray.size()},
}};

// The group of that name, or nullptr.
constexpr const GroupInfo* find_group(std::string_view group) {
  for (const auto& g : kGroups)
    if (g.name == group) return &g;
  return nullptr;
}

// Every command of the group (empty for an unknown group).
constexpr std::span<const std::string_view> group_commands(std::string_view group) {
  const GroupInfo* g = find_group(group);
  return g ? g->all : std::span<const std::string_view>{};
}

// The commands of the group's default permission set, in the set's order.
constexpr std::span<const std::string_view> group_default_commands(std::string_view group) {
  const GroupInfo* g = find_group(group);
  return g ? g->defaults() : std::span<const std::string_view>{};
}

}  // namespace fw::core
