// The own-page test of the gate, ready and sign-in commands.
#include "src/commands/own_page.hpp"

#include "framework/window/window.hpp"
#include "src/main/addresses.hpp"

namespace vorlu::shell {

bool is_own_page(const fw::WindowHandle& window) {
  auto panel = fw::url::parse(panel_url());
  if (!panel) return false;
  auto current = window.current_url();
  if (!current) return false;
  return is_own_page_at(window.label(), *current, *panel);
}

}  // namespace vorlu::shell
