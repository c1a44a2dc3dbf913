// The operations of the window control command and its size rule, without
// any window: the body applies them through the framework.
#pragma once

#include <optional>
#include <string_view>

namespace vorlu::shell {

enum class WindowOp { Size, Close, Front, Framed, Frameless, Maximize, Fullscreen };

inline constexpr const char* kUnknownWindowOpText = "vorlu_window_ctl: unknown op";

// Exact, case-sensitive, untrimmed.
std::optional<WindowOp> parse_window_op(std::string_view op) noexcept;

struct WindowCtlSize {
  double width = 0, height = 0;
};

inline constexpr double kWindowCtlDefaultWidth = 1280, kWindowCtlDefaultHeight = 800;
inline constexpr double kWindowCtlMinWidth = 320, kWindowCtlMinHeight = 240;
inline constexpr double kWindowCtlMaxWidth = 7680, kWindowCtlMaxHeight = 4320;

// The size is raised before full screen is left and lowered afterwards; the
// two halves are separate so the body keeps that order. Fractions pass.
WindowCtlSize window_ctl_raised_size(std::optional<double> width, std::optional<double> height) noexcept;
WindowCtlSize window_ctl_lowered_size(WindowCtlSize raised) noexcept;

}  // namespace vorlu::shell
