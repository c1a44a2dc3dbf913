// The start-up sign-in hand-off: turns a stored shared sign-in into the
// platform's hand-off address for the main window, or says why not.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlu::signin {

enum class HandoffFailure : std::uint8_t {
  NoRecord = 0,
  Refused = 1,
  Offline = 2,
  Busy = 3,
  NoVault = 4,
};

// "no-record", "refused", "offline", "busy", "no-vault".
std::string_view handoff_failure_text(HandoffFailure failure);

// The address the main window opens: the hand-off address when the stored
// sign-in was renewed and a ticket minted, else start_url. Blocks (device
// lock, secret store, up to two requests); writes exactly one log line.
std::string start_up_handoff(std::string_view start_url);

}  // namespace vorlu::signin
