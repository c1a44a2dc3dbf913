// The page-gate and ready commands, and the second-instance command.
#pragma once

namespace fw {
class Invoke;
}

namespace vorlu::shell {

inline constexpr const char* kGateNotOwnPageText = "gate: not the application's own page";
inline constexpr const char* kReadyNotOwnPageText = "ready: not the application's own page";
inline constexpr const char* kOpenAppNoPanelText = "vorlu_open_app_window: no panel address";
inline constexpr const char* kOpenAppBadAddressText = "bad address";
inline constexpr const char* kOpenAppForeignHostText = "foreign host refused";

// vorlu_gate_open and vorlu_gate_show.
void gate_open_body(fw::Invoke invoke);
void app_ready_body(fw::Invoke invoke);
void open_app_window_body(fw::Invoke invoke);

}  // namespace vorlu::shell
