// The set-up step: update state, start-up sign-in hand-off, the main window
// with its initialization script, WebRTC, the permission policy and the
// sign-out watching.
#pragma once

#include <expected>
#include <string>

#include "framework/app/app.hpp"

namespace vorlu::shell {

inline constexpr const char* kMainLabel = "main";

struct SetupData {
  std::string title;
  const std::string* start_url;  // lives as long as the process
};

// The main window's settings for `address` (the hand-off's result).
fw::WindowSettings main_window_settings(const std::string& address, const SetupData& data);

std::expected<void, std::string> setup_app(fw::AppHandle& app, SetupData data);

}  // namespace vorlu::shell
