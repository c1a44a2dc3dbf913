// The command-line sign-in modes: one line, then the process ends.
#pragma once

namespace vorlu::shell {

inline constexpr const char* kSigninStateFlag = "--vorlu-signin-state";
inline constexpr const char* kSignoutFlag = "--vorlu-signout";

// Prints whether a valid shared record is stored; exits with 0.
[[noreturn]] void run_signin_state_mode();

// Signs out everywhere; exits with 0, or with 2 after a line on standard error.
[[noreturn]] void run_signout_mode();

}  // namespace vorlu::shell
