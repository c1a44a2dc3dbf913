// Inside the core groups: one dispatcher per group, and the small helpers
// they share for arguments and replies.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/channel/invoke.hpp"

namespace fw::core::detail {

// Each answers the invoke and returns true for a command of its group, and
// returns false (leaving the invoke untouched) for any other name.
bool dispatch_app(std::string_view command, Invoke& invoke);
bool dispatch_window(std::string_view command, Invoke& invoke);
bool dispatch_webview(std::string_view command, Invoke& invoke);
bool dispatch_path(std::string_view command, Invoke& invoke);
bool dispatch_image(std::string_view command, Invoke& invoke);
bool dispatch_resources(std::string_view command, Invoke& invoke);
bool dispatch_unsupported_group(std::string_view group, std::string_view command, Invoke& invoke);

// "`COMMAND` is not supported on this system"
std::string not_supported_text(std::string_view command);

// A required array of strings under `key`.
std::expected<std::vector<std::string>, std::string> required_strings(const Invoke& invoke,
                                                                      std::string_view key);
// A required array of bytes (numbers 0 to 255) under `key`.
std::expected<std::vector<std::uint8_t>, std::string> required_bytes(const Invoke& invoke,
                                                                     std::string_view key);

// Replies with the value, or rejects with the error text.
template <class T, class ToJson>
void reply(Invoke& invoke, std::expected<T, std::string> result, ToJson to_json) {
  if (!result) {
    invoke.reject(std::move(result.error()));
    return;
  }
  invoke.resolve(to_json(*result));
}

inline void reply_void(Invoke& invoke, std::expected<void, std::string> result) {
  if (!result) {
    invoke.reject(std::move(result.error()));
    return;
  }
  invoke.resolve(nullptr);
}

}  // namespace fw::core::detail
