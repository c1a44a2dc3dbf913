// Operation names and size clamps of the window control command.
#include "src/window_ctl/window_ctl_rules.hpp"

#include <algorithm>

namespace vorlu::shell {

std::optional<WindowOp> parse_window_op(std::string_view op) noexcept {
  if (op == "size") return WindowOp::Size;
  if (op == "close") return WindowOp::Close;
  if (op == "front") return WindowOp::Front;
  if (op == "framed") return WindowOp::Framed;
  if (op == "frameless") return WindowOp::Frameless;
  if (op == "maximize") return WindowOp::Maximize;
  if (op == "fullscreen") return WindowOp::Fullscreen;
  return std::nullopt;
}

WindowCtlSize window_ctl_raised_size(std::optional<double> width, std::optional<double> height) noexcept {
  return {std::max(width.value_or(kWindowCtlDefaultWidth), kWindowCtlMinWidth),
          std::max(height.value_or(kWindowCtlDefaultHeight), kWindowCtlMinHeight)};
}

WindowCtlSize window_ctl_lowered_size(WindowCtlSize raised) noexcept {
  return {std::min(raised.width, kWindowCtlMaxWidth), std::min(raised.height, kWindowCtlMaxHeight)};
}

}  // namespace vorlu::shell
