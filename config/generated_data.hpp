// Constant data made at build time by the generators in config/tools: the
// Brotli-compressed placeholder page with its asset table, and the pixels of
// the default window icon.
#pragma once

#include <cstdint>
#include <span>

#include "framework/app/context.hpp"

namespace vorlu::config::generated {

// The packaged pages, keyed by their absolute path ("/index.html").
std::span<const fw::AssetEntry> asset_entries();

inline constexpr std::uint32_t kWindowIconSize = 32;
// kWindowIconSize x kWindowIconSize pixels, RGBA, rows top to bottom.
std::span<const std::uint8_t> window_icon_rgba();

}  // namespace vorlu::config::generated
