// Body of vorlu_open_window. The address is checked before the label is
// looked at, so a bad address is refused even when the window exists.
#include "src/panel_windows/open_window.hpp"

#include "framework/channel/invoke.hpp"
#include "src/commands/panel_address.hpp"
#include "src/main/addresses.hpp"
#include "src/panel_windows/panel_window_rules.hpp"
#include "src/scripts/init_script.hpp"

namespace vorlu::shell {

// All five arguments are read first, then the address is parsed and matched against the panel's
// host, and only then is the label looked up. A window that already carries the label is just
// raised; otherwise the size, title and init script are gathered into settings and a new window is
// created. Every path ends in exactly one reject or resolve, and each failed check returns before
// any window is touched.
void open_window_body(fw::Invoke invoke) {
  auto url = invoke.required_string("url");
  if (!url) return invoke.reject(url.error());
  auto width = invoke.optional_number("width");
  if (!width) return invoke.reject(width.error());
  auto height = invoke.optional_number("height");
  if (!height) return invoke.reject(height.error());
  auto label = invoke.optional_string("label");
  if (!label) return invoke.reject(label.error());
  auto title = invoke.optional_string("title");
  if (!title) return invoke.reject(title.error());

  auto panel = fw::url::parse(panel_url());
  if (!panel) return invoke.reject(kOpenWindowNoPanelText);
  auto address = fw::url::parse(*url);
  if (!address) return invoke.reject(kOpenWindowBadAddressText);
  if (!on_panel_host(*address, *panel)) return invoke.reject(kOpenWindowForeignHostText);

  // The outer value held the argument's error; the inner optional may still be empty, which yields
  // the default label.
  const std::optional<std::string>& given_label = *label;
  // "My Game!" becomes "MyGame" and "!!!" becomes "vorlu-game", so different inputs can reach the
  // same window.
  std::string window_label =
      sanitize_window_label(given_label ? std::optional<std::string_view>(*given_label) : std::nullopt);

  const fw::AppHandle& app = invoke.app();
  // An existing window keeps its page, size and title; the ones in this call are not applied.
  if (auto existing = app.get_window(window_label)) {
    (void)existing->show();
    (void)existing->focus();
    return invoke.resolve(nullptr);
  }

  // A width of 100 becomes 480, a height of 9000 becomes 4320, and absent values give 1280 by 800.
  PanelWindowSize size = panel_window_size(*width, *height);
  fw::WindowSettings settings;
  settings.label = window_label;
  settings.content = fw::WindowContent::external(std::move(*address));
  settings.title = title->has_value() ? **title : std::string(kDefaultWindowTitle);
  settings.width = size.width;
  settings.height = size.height;
  settings.focused = true;
  // The script gets the panel's own address, not the address of the page being opened.
  settings.init_scripts.push_back(panel_window_init_script(panel->href()));

  auto created = app.create_window(std::move(settings));
  if (!created) return invoke.reject(created.error());
  (void)created->focus();
  invoke.resolve(nullptr);
}

}  // namespace vorlu::shell
