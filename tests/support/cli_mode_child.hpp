// For tests that run the shell's command-line sign-in modes in a child: a
// test program re-run with VORLU_TEST_CLI_MODE=state or =signout runs that
// mode before any test, and the mode ends the process. Included by the test
// programs that link the shell.
#pragma once

#include <cstdlib>
#include <string_view>

#include "src/signin/cli_modes.hpp"

namespace vorlu::test {

// Internal to each including program (a const at namespace scope), so its
// initialiser runs at start-up even though nothing reads it.
[[maybe_unused]] const bool kCliModeChild = [] {
  const char* mode = std::getenv("VORLU_TEST_CLI_MODE");
  if (mode == nullptr) return false;
  if (std::string_view(mode) == "state") vorlu::shell::run_signin_state_mode();
  if (std::string_view(mode) == "signout") vorlu::shell::run_signout_mode();
  std::_Exit(99);
}();

}  // namespace vorlu::test
