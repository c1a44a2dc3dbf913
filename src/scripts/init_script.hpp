// The initialization script of the shell's windows: a prelude that defines the
// page globals, then the bridge and scope-guard script text.
#pragma once

#include <string>
#include <string_view>

namespace vorlu::shell {

// The fixed script text (speech bridge, then scope guard).
std::string_view page_script_text();

// Double-quoted JavaScript string literal of `value`.
std::string quote_prelude_value(std::string_view value);

// Main window: __VL_PANEL_URL and __VL_BOOT_LANG, then the script text.
std::string main_window_init_script(std::string_view panel_url, std::string_view boot_language);
// Panel windows: __VL_PANEL_URL only, then the script text.
std::string panel_window_init_script(std::string_view panel_url);

}  // namespace vorlu::shell
