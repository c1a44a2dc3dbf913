// Bodies of vorlu_gate_open / vorlu_gate_show and vorlu_app_ready: both only
// answer the main window on the application's own page.
#include "src/commands/gate.hpp"

#include "framework/channel/invoke.hpp"
#include "src/commands/own_page.hpp"

namespace vorlu::shell {

void gate_open_body(fw::Invoke invoke) {
  if (!is_own_page(invoke.window())) return invoke.reject(kGateNotOwnPageText);
  auto shown = invoke.window().show();
  if (!shown) return invoke.reject(shown.error());
  invoke.resolve(nullptr);
}

void app_ready_body(fw::Invoke invoke) {
  if (!is_own_page(invoke.window())) return invoke.reject(kReadyNotOwnPageText);
  invoke.resolve(nullptr);
}

}  // namespace vorlu::shell
