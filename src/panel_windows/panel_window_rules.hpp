// Labels, titles and sizes of panel windows, without any window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorlu::shell {

inline constexpr std::string_view kDefaultPanelLabel = "vorlu-game";
inline constexpr std::size_t kMaxPanelLabelLength = 48;
// The product's name in Persian script.
inline constexpr std::string_view kDefaultWindowTitle = "ورلو";

inline constexpr const char* kOpenWindowNoPanelText = "vorlu_open_window: no panel address";
inline constexpr const char* kOpenWindowBadAddressText = "vorlu_open_window: bad address";
inline constexpr const char* kOpenWindowForeignHostText = "vorlu_open_window: foreign host refused";

// Keeps ASCII letters, digits, '_' and '-', at most 48 of them; nothing
// kept (or no label) gives "vorlu-game".
std::string sanitize_window_label(std::optional<std::string_view> label);

struct PanelWindowSize {
  double width = 0, height = 0;
};

inline constexpr double kPanelDefaultWidth = 1280, kPanelDefaultHeight = 800;
inline constexpr double kPanelMinWidth = 480, kPanelMinHeight = 360;
inline constexpr double kPanelMaxWidth = 7680, kPanelMaxHeight = 4320;

PanelWindowSize panel_window_size(std::optional<double> width, std::optional<double> height) noexcept;

}  // namespace vorlu::shell
