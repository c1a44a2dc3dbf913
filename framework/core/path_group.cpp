// The core "path" group: path text operations and the user's directories.
#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "framework/core/group_handlers.hpp"
#include "framework/core/path_ops.hpp"

namespace fw::core::detail {

namespace {

// Answers a page's path commands: arguments are read from the invoke, the text work is done by the
// functions of fw::core::path, and the result or an error text goes back. Most commands handle
// text alone. Resolving also needs the process's working directory, and looking up a directory may
// need the environment, GLib's user directories or the program's own location. A bad argument ends
// the command at once, so a recognised command is answered exactly once on each path.
constexpr const char* kNoCwd = "the working directory is not known";
constexpr const char* kNoExecutable = "the program's own path is not known";
constexpr const char* kNoUserDir = "that directory is not configured for this user";

// The lookup handed to path::base_directory. The name is copied because getenv needs a terminating
// zero, which a string_view does not promise. A variable that is set but empty comes back as an
// empty string, not as nullopt.
std::optional<std::string> real_env(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::string unknown_directory_text(std::string_view name) {
  std::string known;
  for (auto n : path::kDirectoryNames) {
    if (!known.empty()) known += ", ";
    known += n;
  }
  return "unknown directory `" + std::string(name) + "`; known: " + known;
}

// The kernel keeps /proc/self/exe as a link to the running program, so /opt/demo/bin/app gives
// /opt/demo/bin. The error_code form reports failure without throwing.
std::expected<std::string, std::string> executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(kNoExecutable);
  return exe.parent_path().string();
}

std::expected<std::string, std::string> user_special(GUserDirectory which) {
  // GLib owns this string, so it is copied and not freed. Null means that the directory has no
  // setting.
  const char* dir = g_get_user_special_dir(which);
  if (dir == nullptr) return std::unexpected(kNoUserDir);
  return std::string(dir);
}

std::expected<std::string, std::string> directory(std::string_view name, const Invoke& invoke) {
  const std::string& identifier = invoke.app().context().config.identifier;
  // An empty optional means only that base_directory does not know the name, and the search goes
  // on. A known name that failed is returned here with its own error: "home" without HOME reports
  // the missing home, not an unknown directory.
  if (auto base = path::base_directory(name, identifier, real_env)) return *base;
  if (name == "desktop") return user_special(G_USER_DIRECTORY_DESKTOP);
  if (name == "document") return user_special(G_USER_DIRECTORY_DOCUMENTS);
  if (name == "download") return user_special(G_USER_DIRECTORY_DOWNLOAD);
  if (name == "music") return user_special(G_USER_DIRECTORY_MUSIC);
  if (name == "picture") return user_special(G_USER_DIRECTORY_PICTURES);
  if (name == "public") return user_special(G_USER_DIRECTORY_PUBLIC_SHARE);
  if (name == "template") return user_special(G_USER_DIRECTORY_TEMPLATES);
  if (name == "video") return user_special(G_USER_DIRECTORY_VIDEOS);
  if (name == "executable" || name == "resource") return executable_dir();
  return std::unexpected(unknown_directory_text(name));
}

std::expected<std::string, std::string> cwd() {
  std::error_code ec;
  // This can fail in a running process, for example when its working directory has been deleted.
  auto p = std::filesystem::current_path(ec);
  if (ec) return std::unexpected(kNoCwd);
  return p.string();
}

}  // namespace

bool dispatch_path(std::string_view command, Invoke& invoke) {
  if (command == "basename") {
    auto p = invoke.required_string("path");
    // The comma form rejects and then returns true: a command with bad arguments still counts as
    // handled, so the caller does not look for another handler.
    if (!p) return invoke.reject(p.error()), true;
    auto ext = invoke.optional_string("ext");
    if (!ext) return invoke.reject(ext.error()), true;
    // Two layers are unwrapped: the error case was handled above, and an absent extension becomes
    // an empty one, which strips nothing.
    invoke.resolve(path::basename(*p, ext->value_or("")));
  } else if (command == "dirname") {
    auto p = invoke.required_string("path");
    reply(invoke, p, [](const std::string& s) { return nlohmann::json(path::dirname(s)); });
  } else if (command == "extname") {
    auto p = invoke.required_string("path");
    reply(invoke, p, [](const std::string& s) { return nlohmann::json(path::extname(s)); });
  } else if (command == "is_absolute") {
    auto p = invoke.required_string("path");
    reply(invoke, p, [](const std::string& s) { return nlohmann::json(path::is_absolute(s)); });
  } else if (command == "normalize") {
    auto p = invoke.required_string("path");
    reply(invoke, p, [](const std::string& s) { return nlohmann::json(path::normalize(s)); });
  } else if (command == "join") {
    auto parts = required_strings(invoke, "paths");
    reply(invoke, parts, [](const std::vector<std::string>& v) { return nlohmann::json(path::join(v)); });
  } else if (command == "resolve") {
    auto parts = required_strings(invoke, "paths");
    if (!parts) return invoke.reject(parts.error()), true;
    auto dir = cwd();
    if (!dir) return invoke.reject(dir.error()), true;
    invoke.resolve(path::resolve(*parts, *dir));
  } else if (command == "resolve_directory") {
    auto name = invoke.required_string("directory");
    if (!name) return invoke.reject(name.error()), true;
    auto tail = invoke.optional_string("path");
    if (!tail) return invoke.reject(tail.error()), true;
    auto base = directory(*name, invoke);
    if (!base) return invoke.reject(base.error()), true;
    // An absent and an empty tail are treated alike, and the base is returned without passing
    // through join.
    if (!tail->has_value() || (*tail)->empty()) return invoke.resolve(*base), true;
    std::vector<std::string> parts = {*base, **tail};
    // join and not resolve, so a tail with a leading slash stays below the base: "/tmp" and "/a"
    // give "/tmp/a", where resolve would give "/a".
    invoke.resolve(path::join(parts));
  } else {
    return false;
  }
  return true;
}

}  // namespace fw::core::detail
