// Emitting events to the pages that listen and to native listeners.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace fw::detail {
struct AppState;
}

namespace fw::channel {

// To every listener, or with `target` only to the pages of that window (native
// listeners hear both). Delivered on the GTK thread; from elsewhere it is queued.
std::expected<void, std::string> emit_event(detail::AppState& app, const std::optional<std::string>& target,
                                            std::string_view event, const nlohmann::json& payload);
// The same with the payload's JSON text for the pages given as written (key
// order kept); `payload` is what native listeners get.
std::expected<void, std::string> emit_event_text(detail::AppState& app, const std::optional<std::string>& target,
                                                 std::string_view event, nlohmann::json payload,
                                                 std::string payload_text);

}  // namespace fw::channel
