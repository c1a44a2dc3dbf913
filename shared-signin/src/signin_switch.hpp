// The switch that turns shared sign-in on or off for the shell, and the
// newest sign-out stamp this process has taken as handled.
#pragma once

#include <atomic>
#include <cstdint>

namespace vorlu::signin {

// On unless VORLU_SHARED_SIGNIN, trimmed of white space, is exactly "0".
// Reads the environment afresh at every call.
bool shared_signin_enabled();

// Milliseconds since the Unix epoch; 0 at start. Written only by a
// sequentially consistent exchange (exchange_last_signed_out_at).
extern std::atomic<std::int64_t> last_signed_out_at;

// Stores `stamp` and gives the previous value.
std::int64_t exchange_last_signed_out_at(std::int64_t stamp);

}  // namespace vorlu::signin
