// Body of vorlu_window_ctl. Every failure that the page does not need to see
// (leaving full screen or the maximized state, centring, showing before
// focusing) is dropped on purpose.
#include "src/window_ctl/window_ctl.hpp"

#include "framework/channel/invoke.hpp"
#include "src/window_ctl/window_ctl_rules.hpp"

namespace vorlu::shell {
namespace {

void reply_with(fw::Invoke& invoke, const std::expected<void, std::string>& outcome) {
  if (outcome) {
    invoke.resolve(nullptr);
  } else {
    invoke.reject(outcome.error());
  }
}

}  // namespace

void window_ctl_body(fw::Invoke invoke) {
  auto op_text = invoke.required_string("op");
  if (!op_text) return invoke.reject(op_text.error());
  auto width = invoke.optional_number("width");
  if (!width) return invoke.reject(width.error());
  auto height = invoke.optional_number("height");
  if (!height) return invoke.reject(height.error());

  auto op = parse_window_op(*op_text);
  if (!op) return invoke.reject(kUnknownWindowOpText);

  const fw::WindowHandle& window = invoke.window();
  switch (*op) {
    case WindowOp::Size: {
      WindowCtlSize size = window_ctl_raised_size(*width, *height);
      (void)window.set_fullscreen(false);
      size = window_ctl_lowered_size(size);
      (void)window.unmaximize();
      auto set = window.set_inner_size(size.width, size.height);
      if (!set) return invoke.reject(set.error());
      (void)window.center();
      return invoke.resolve(nullptr);
    }
    case WindowOp::Close:
      return reply_with(invoke, window.close());
    case WindowOp::Front:
      (void)window.show();
      return reply_with(invoke, window.focus());
    case WindowOp::Framed:
      return reply_with(invoke, window.set_decorations(true));
    case WindowOp::Frameless:
      return reply_with(invoke, window.set_decorations(false));
    case WindowOp::Maximize:
      return reply_with(invoke, window.maximize());
    case WindowOp::Fullscreen:
      return reply_with(invoke, window.set_fullscreen(true));
  }
}

}  // namespace vorlu::shell
