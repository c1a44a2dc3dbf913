// Label reduction and size clamps of panel windows.
#include "src/panel_windows/panel_window_rules.hpp"

#include <algorithm>

namespace vorlu::shell {
namespace {

bool kept_in_label(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

std::string sanitize_window_label(std::optional<std::string_view> label) {
  std::string_view source = label.value_or(kDefaultPanelLabel);
  std::string kept;
  kept.reserve(std::min(source.size(), kMaxPanelLabelLength));
  // Bytes of multi-byte UTF-8 characters are all >= 0x80, so a non-ASCII
  // character is dropped whole by this byte test.
  for (char c : source) {
    if (kept.size() == kMaxPanelLabelLength) break;
    if (kept_in_label(c)) kept.push_back(c);
  }
  if (kept.empty()) return std::string(kDefaultPanelLabel);
  return kept;
}

PanelWindowSize panel_window_size(std::optional<double> width, std::optional<double> height) noexcept {
  return {std::clamp(width.value_or(kPanelDefaultWidth), kPanelMinWidth, kPanelMaxWidth),
          std::clamp(height.value_or(kPanelDefaultHeight), kPanelMinHeight, kPanelMaxHeight)};
}

}  // namespace vorlu::shell
