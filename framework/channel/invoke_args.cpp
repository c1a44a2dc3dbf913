// The arguments of one command call: decoding of the page's JSON arguments
// by key and kind, with error texts that name the command and the key.
#include "framework/channel/invoke.hpp"

namespace fw {

namespace {

// "missing required key `KEY` for command `COMMAND`"
std::string missing_key_text(std::string_view key, std::string_view command) {
  return "missing required key `" + std::string(key) + "` for command `" + std::string(command) +
         "`";
}
// "invalid args `KEY` for command `COMMAND`: expected KIND"
std::string invalid_key_text(std::string_view key, std::string_view command,
                             std::string_view kind) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: expected " + std::string(kind);
}
// "command `COMMAND` needs application state that is not registered"
std::string missing_state(std::string_view command) {
  return "command `" + std::string(command) + "` needs application state that is not registered";
}

// These fill the KIND slot of invalid_key_text.
constexpr std::string_view kString = "a string";
constexpr std::string_view kNumber = "a number";
constexpr std::string_view kUnsigned = "a non-negative integer";
constexpr std::string_view kBool = "a boolean";

// The value of `key`, or nullptr when it is absent or null. Arguments that are
// not an object hold no key at all.
const nlohmann::json* lookup(const nlohmann::json& args, std::string_view key) {
  // With an array or a string as arguments, a required key is therefore reported as missing, not
  // as having the wrong type.
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return nullptr;
  // Points into `args`, so it is valid only while that value lives unchanged.
  return &*it;
}

// Parsed JSON marks non-negative integers as unsigned, but a value built in C++ from an int is
// signed; the second test admits that one when it is not negative. 4.0 is a float and fails both.
bool is_u64(const nlohmann::json& v) {
  if (v.is_number_unsigned()) return true;
  return v.is_number_integer() && v.get<std::int64_t>() >= 0;
}

}  // namespace

Invoke::Invoke(std::string command, nlohmann::json args, WindowHandle window,
               std::string webview_label, AppHandle app, ReplyChannel reply,
               acl::CallerOrigin caller_origin)
    : command_(std::move(command)),
      args_(std::move(args)),
      window_(std::move(window)),
      webview_label_(std::move(webview_label)),
      app_(std::move(app)),
      reply_(std::move(reply)),
      caller_origin_(std::move(caller_origin)) {}

// Defined here so that the state() template in the header needs only this call for its error text.
std::string Invoke::missing_state_text() const {
  return missing_state(command_);
}

namespace {

// The shared path of the typed getters, with three results: an empty optional for an absent or
// null key, an error for a value that fails `check`, else the converted value. With {"n":"5"},
// asking for a number gives the error.
template <class T, class Check, class Get>
std::expected<std::optional<T>, std::string> decode(const nlohmann::json& args,
                                                    std::string_view command, std::string_view key,
                                                    std::string_view kind, Check check, Get get) {
  const nlohmann::json* v = lookup(args, key);
  // A success without a value; `require` is what turns it into an error.
  if (v == nullptr) return std::optional<T>{};
  // The check must precede `get`, because the JSON library throws when a value is converted to a
  // type it does not hold.
  if (!check(*v)) return std::unexpected(invalid_key_text(key, command, kind));
  return std::optional<T>(get(*v));
}

// Turns an optional result into a mandatory one. T is deduced from `decoded`, so callers need not
// name it.
template <class T>
std::expected<T, std::string> require(std::expected<std::optional<T>, std::string> decoded,
                                      std::string_view command, std::string_view key) {
  // A type error keeps its own text; only a successful but empty result becomes the missing-key
  // error.
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  if (!decoded->has_value()) return std::unexpected(missing_key_text(key, command));
  // The first star opens the expected, the second the optional; both were tested above.
  return std::move(**decoded);
}

auto string_check = [](const nlohmann::json& v) { return v.is_string(); };
auto string_get = [](const nlohmann::json& v) { return v.get<std::string>(); };
auto number_check = [](const nlohmann::json& v) { return v.is_number(); };
// Integers are accepted too and converted, so beyond 2^53 they may be rounded.
auto number_get = [](const nlohmann::json& v) { return v.get<double>(); };
auto u64_get = [](const nlohmann::json& v) { return v.get<std::uint64_t>(); };
auto bool_check = [](const nlohmann::json& v) { return v.is_boolean(); };
auto bool_get = [](const nlohmann::json& v) { return v.get<bool>(); };

}  // namespace

std::expected<std::optional<std::string>, std::string> Invoke::optional_string(
    std::string_view key) const {
  return decode<std::string>(args_, command_, key, kString, string_check, string_get);
}
// Like the other required getters, it runs the optional one first, so both accept the same values
// and share the type error.
std::expected<std::string, std::string> Invoke::required_string(std::string_view key) const {
  return require(optional_string(key), command_, key);
}

std::expected<std::optional<double>, std::string> Invoke::optional_number(
    std::string_view key) const {
  return decode<double>(args_, command_, key, kNumber, number_check, number_get);
}
std::expected<double, std::string> Invoke::required_number(std::string_view key) const {
  return require(optional_number(key), command_, key);
}

// 18446744073709551615 is accepted. One more no longer fits, is parsed as a float and is refused,
// as is -1.
std::expected<std::optional<std::uint64_t>, std::string> Invoke::optional_u64(
    std::string_view key) const {
  return decode<std::uint64_t>(args_, command_, key, kUnsigned, is_u64, u64_get);
}
std::expected<std::uint64_t, std::string> Invoke::required_u64(std::string_view key) const {
  return require(optional_u64(key), command_, key);
}

// Only true and false count; 0, 1 and "true" are type errors.
std::expected<std::optional<bool>, std::string> Invoke::optional_bool(std::string_view key) const {
  return decode<bool>(args_, command_, key, kBool, bool_check, bool_get);
}
std::expected<bool, std::string> Invoke::required_bool(std::string_view key) const {
  // The test is for presence, not truth, so a key holding false succeeds and yields false.
  return require(optional_bool(key), command_, key);
}

}  // namespace fw
