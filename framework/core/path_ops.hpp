// Path text operations of the core "path" group, on POSIX paths, as pure
// functions. They compute text only: no file is looked at.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace fw::core::path {

// "." and ".." resolved, repeated slashes merged; a trailing slash is kept;
// "" becomes ".". A relative path keeps the ".." it cannot resolve.
std::string normalize(std::string_view p);
// The non-empty parts joined with "/", then normalized ("" when all are empty: ".").
std::string join(std::span<const std::string> parts);
// From the last absolute part on (or `cwd` before them all), normalized,
// without a trailing slash.
std::string resolve(std::span<const std::string> parts, std::string_view cwd);
std::string dirname(std::string_view p);
// The last component (trailing slashes ignored), without `ext` when it ends
// with it and is longer than it.
std::string basename(std::string_view p, std::string_view ext = {});
// From the last "." of the last component, when that dot is not its first character.
std::string extname(std::string_view p);
bool is_absolute(std::string_view p);

// Environment lookup: the value of a variable, or nullopt when unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// The base directories that resolve_directory knows, by name.
inline constexpr std::string_view kDirectoryNames[] = {
    "home",       "config",     "data",          "local_data", "cache",    "state",
    "runtime",    "temp",       "app_config",    "app_data",   "app_local_data",
    "app_cache",  "app_log",    "desktop",       "document",   "download", "music",
    "picture",    "public",     "template",      "video",      "executable", "resource"};

// The XDG base directories (home, config, data, local_data, cache, state,
// runtime, temp) and the application's own ones under them (app_*, named by
// `identifier`), from the environment. nullopt for another name; an error
// text when the directory cannot be known (no HOME, no XDG_RUNTIME_DIR).
std::optional<std::expected<std::string, std::string>> base_directory(std::string_view name,
                                                                      std::string_view identifier,
                                                                      const EnvLookup& env);

}  // namespace fw::core::path
