// POSIX path text operations and the XDG base directories.
#include "framework/core/path_ops.hpp"

#include <vector>

namespace fw::core::path {

namespace {

// Treats paths purely as text: the file system is not asked, so symbolic links are not followed
// and ".." simply cancels the name before it. normalize, join, resolve and the directory lookups
// all go through normalize_parts, while dirname, basename and extname cut the text without
// normalizing it. Environment values come only through the EnvLookup that the caller passes, so
// base_directory depends on its arguments alone. No state is kept between calls.
constexpr const char* kNoHome = "the home directory is not known (HOME is not set)";
constexpr const char* kNoRuntime = "the runtime directory is not known (XDG_RUNTIME_DIR is not set)";

// Runs of slashes count as one and empty parts are not returned: "//a//b/" gives "a" and "b". The
// views point into p's text and must not outlive it.
std::vector<std::string_view> split(std::string_view p) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && p[i] == '/') ++i;
    std::size_t j = i;
    while (j < p.size() && p[j] != '/') ++j;
    if (j > i) out.push_back(p.substr(i, j - i));
    i = j;
  }
  return out;
}

// With keep_trailing, "/a/./b/../c/" becomes "/a/c/"; without it, "/a/c".
std::string normalize_parts(std::string_view p, bool keep_trailing) {
  bool absolute = is_absolute(p);
  bool trailing = keep_trailing && !p.empty() && p.back() == '/';
  std::vector<std::string_view> stack;
  for (std::string_view part : split(p)) {
    if (part == ".") continue;
    if (part == "..") {
      // A ".." already on the stack is one that had nothing to cancel, so another must be added to
      // it: "../.." stays as it is. In an absolute path the extra ones are dropped, as nothing
      // lies above the root: "/../a" is "/a".
      if (!stack.empty() && stack.back() != "..") {
        stack.pop_back();
      } else if (!absolute) {
        stack.push_back(part);
      }
      continue;
    }
    stack.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < stack.size(); ++i) {
    if (i > 0) out += '/';
    out += stack[i];
  }
  // Everything cancelled out or the input was empty: "a/.." gives "." and "a/../" gives "./" when
  // the trailing slash is kept.
  if (out.empty()) return trailing ? "./" : ".";
  if (trailing && out != "/") out += '/';
  return out;
}

// "/a/b//" gives "b". The size test keeps one slash of a path made only of slashes, so that the
// root is recognised and has an empty name.
std::string_view last_component(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  if (p == "/") return {};
  auto slash = p.find_last_of('/');
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

// A variable that is set but empty counts as not set.
std::optional<std::string> non_empty(const EnvLookup& env, std::string_view name) {
  auto v = env(name);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

// An XDG variable holds an absolute path, or is ignored.
std::optional<std::string> xdg(const EnvLookup& env, std::string_view name) {
  auto v = non_empty(env, name);
  if (v && is_absolute(*v)) return normalize_parts(*v, false);
  return std::nullopt;
}

}  // namespace

bool is_absolute(std::string_view p) { return !p.empty() && p.front() == '/'; }

std::string normalize(std::string_view p) { return normalize_parts(p, true); }

// A later part with a leading slash does not start over: "a" and "/b" give "a/b". Empty parts add
// no slash, and with nothing left the result is ".".
std::string join(std::span<const std::string> parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize(joined);
}

// Works from the last part backwards and stops at the first absolute one, so "/a", "/b", "c" give
// "/b/c". The working directory goes in front only if none was absolute: "x" in "/w" gives "/w/x",
// and no parts give "/w".
std::string resolve(std::span<const std::string> parts, std::string_view cwd) {
  std::string resolved;
  bool absolute = false;
  for (auto it = parts.rbegin(); it != parts.rend() && !absolute; ++it) {
    if (it->empty()) continue;
    resolved = resolved.empty() ? *it : *it + "/" + resolved;
    absolute = is_absolute(*it);
  }
  if (!absolute) resolved = std::string(cwd) + (resolved.empty() ? "" : "/" + resolved);
  return normalize_parts(resolved, false);
}

std::string dirname(std::string_view p) {
  if (p.empty()) return ".";
  bool absolute = is_absolute(p);
  // The three loops move end leftwards: for "/a/b/" it goes from 5 to 4, then 3, then 2, leaving
  // "/a". They stop at 1 for "/a", which keeps the root, and a bare "a" reaches 0 and gives ".".
  std::size_t end = p.size();
  while (end > 1 && p[end - 1] == '/') --end;  // trailing slashes
  while (end > 0 && p[end - 1] != '/') --end;   // the last component
  while (end > 1 && p[end - 1] == '/') --end;   // the slashes before it
  if (end == 0) return absolute ? "/" : ".";
  return std::string(p.substr(0, end));
}

std::string basename(std::string_view p, std::string_view ext) {
  std::string_view name = last_component(p);
  // The extension is a plain suffix and needs no dot. The strict comparison keeps a name from
  // being stripped to nothing: ".txt" with ".txt" stays whole.
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext))
    name.remove_suffix(ext.size());
  return std::string(name);
}

std::string extname(std::string_view p) {
  std::string_view name = last_component(p);
  auto dot = name.find_last_of('.');
  // A dot in first place marks a hidden file, not an extension: ".bashrc" gives "", while
  // "a.tar.gz" gives ".gz" and "a." gives ".".
  if (dot == std::string_view::npos || dot == 0) return "";
  return std::string(name.substr(dot));
}

// The outer optional is empty for a name not handled here; the inner error is for a known name
// whose variables are missing.
std::optional<std::expected<std::string, std::string>> base_directory(std::string_view name,
                                                                      std::string_view identifier,
                                                                      const EnvLookup& env) {
  using Result = std::expected<std::string, std::string>;
  // A missing home is not an error yet, because an absolute XDG variable can answer without it.
  auto home = non_empty(env, "HOME");
  // The variable wins if it holds an absolute path. With HOME "/home/u" and XDG_CONFIG_HOME unset,
  // empty or relative, "config" gives "/home/u/.config".
  auto under_home = [&](std::string_view var, std::string_view fallback) -> Result {
    if (auto v = xdg(env, var)) return *v;
    if (!home) return std::unexpected(kNoHome);
    return normalize_parts(*home + "/" + std::string(fallback), false);
  };
  // Passes an error from the base through unchanged. For the identifier "demo", "app_log" can give
  // "/home/u/.local/share/demo/logs".
  auto app = [&](Result base, std::string_view tail = {}) -> Result {
    if (!base) return base;
    return *base + "/" + std::string(identifier) + std::string(tail);
  };
  if (name == "home") {
    if (!home) return Result(std::unexpected(kNoHome));
    return Result(normalize_parts(*home, false));
  }
  if (name == "config") return under_home("XDG_CONFIG_HOME", ".config");
  if (name == "data" || name == "local_data") return under_home("XDG_DATA_HOME", ".local/share");
  if (name == "cache") return under_home("XDG_CACHE_HOME", ".cache");
  if (name == "state") return under_home("XDG_STATE_HOME", ".local/state");
  if (name == "runtime") {
    if (auto v = xdg(env, "XDG_RUNTIME_DIR")) return Result(*v);
    // Unlike the other XDG directories this one has no fallback under the home directory.
    return Result(std::unexpected(kNoRuntime));
  }
  if (name == "temp") {
    if (auto v = xdg(env, "TMPDIR")) return Result(*v);
    return Result("/tmp");
  }
  if (name == "app_config") return app(under_home("XDG_CONFIG_HOME", ".config"));
  if (name == "app_data" || name == "app_local_data")
    return app(under_home("XDG_DATA_HOME", ".local/share"));
  if (name == "app_cache") return app(under_home("XDG_CACHE_HOME", ".cache"));
  if (name == "app_log") return app(under_home("XDG_DATA_HOME", ".local/share"), "/logs");
  return std::nullopt;
}

}  // namespace fw::core::path
