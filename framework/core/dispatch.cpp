// The entry of the core command groups: routes "plugin:<group>|<command>" to
// the group, and holds the helpers the groups share.
#include "framework/core/core.hpp"

#include "framework/core/group_handlers.hpp"
#include "framework/core/groups.hpp"

namespace fw::core {

namespace detail {

namespace {

// Picks the handler for a core group by name and passes its answer back: true means the command
// was known and the invoke was handed to it, false means the caller still has to reply. The
// argument readers return either the converted list or a finished error text naming the key and
// the command, so a handler can reject with it directly. They reply to nothing themselves. Menu
// and tray share one handler that refuses the commands it knows.
std::string invalid_array_text(std::string_view key, std::string_view command,
                               std::string_view kind) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: expected " + std::string(kind);
}
std::string missing_key_text(std::string_view key, std::string_view command) {
  return "missing required key `" + std::string(key) + "` for command `" + std::string(command) +
         "`";
}

// An explicit null is treated like an absent key, so both lead to the missing-key text. The
// pointer refers into the invoke's own arguments and is valid only while those stay unchanged.
const nlohmann::json* lookup(const Invoke& invoke, std::string_view key) {
  const auto& args = invoke.args();
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return nullptr;
  return &*it;
}

}  // namespace

std::string not_supported_text(std::string_view command) {
  return "`" + std::string(command) + "` is not supported on this system";
}

std::expected<std::vector<std::string>, std::string> required_strings(const Invoke& invoke,
                                                                      std::string_view key) {
  const nlohmann::json* v = lookup(invoke, key);
  if (v == nullptr) return std::unexpected(missing_key_text(key, invoke.command()));
  if (!v->is_array()) {
    return std::unexpected(invalid_array_text(key, invoke.command(), "an array of strings"));
  }
  std::vector<std::string> out;
  out.reserve(v->size());
  // One wrong item fails the whole call, so a caller never sees a partial list. An empty array is
  // accepted and gives an empty vector.
  for (const auto& item : *v) {
    if (!item.is_string()) {
      return std::unexpected(invalid_array_text(key, invoke.command(), "an array of strings"));
    }
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> required_bytes(const Invoke& invoke,
                                                                     std::string_view key) {
  const nlohmann::json* v = lookup(invoke, key);
  if (v == nullptr) return std::unexpected(missing_key_text(key, invoke.command()));
  constexpr std::string_view kKind = "an array of bytes (integers from 0 to 255)";
  if (!v->is_array()) return std::unexpected(invalid_array_text(key, invoke.command(), kKind));
  std::vector<std::uint8_t> out;
  out.reserve(v->size());
  for (const auto& item : *v) {
    // The type test comes first, so 1.0 is refused as a float. Unsigned values above the int64
    // range turn negative in the conversion and fail the lower bound: 18446744073709551615 becomes
    // -1.
    if (!item.is_number_integer() || item.get<std::int64_t>() < 0 || item.get<std::int64_t>() > 255) {
      return std::unexpected(invalid_array_text(key, invoke.command(), kKind));
    }
    out.push_back(static_cast<std::uint8_t>(item.get<std::int64_t>()));
  }
  return out;
}

}  // namespace detail

bool dispatch(std::string_view group, std::string_view command, Invoke& invoke) {
  if (group == "app") return detail::dispatch_app(command, invoke);
  if (group == "window") return detail::dispatch_window(command, invoke);
  if (group == "webview") return detail::dispatch_webview(command, invoke);
  if (group == "path") return detail::dispatch_path(command, invoke);
  if (group == "image") return detail::dispatch_image(command, invoke);
  if (group == "resources") return detail::dispatch_resources(command, invoke);
  if (group == "menu" || group == "tray")
    return detail::dispatch_unsupported_group(group, command, invoke);
  // "event" is answered by the command channel itself.
  return false;
}

namespace detail {

namespace {
constexpr const char* kMenusUnsupported = "menus are not supported on this system";
constexpr const char* kTrayUnsupported = "tray icons are not supported on this system";

bool listed(std::string_view group, std::string_view command) {
  for (auto name : group_commands(group))
    if (name == command) return true;
  return false;
}
}  // namespace

bool dispatch_unsupported_group(std::string_view group, std::string_view command, Invoke& invoke) {
  // A misspelt command must return false here so that it is reported as not found. Rejecting first
  // would call it unsupported and settle the reply.
  if (!listed(group, command)) return false;
  invoke.reject(group == "menu" ? kMenusUnsupported : kTrayUnsupported);
  return true;
}

}  // namespace detail

}  // namespace fw::core
