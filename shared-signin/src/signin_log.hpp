// The sign-in lines on standard error, each behind the prefix "[vorlu-signin] ".
// No caller passes a token, a ticket or a record into a line.
#pragma once

#include <string_view>

namespace vorlu::signin {

inline constexpr std::string_view kLogPrefix = "[vorlu-signin] ";

// Writes the prefix, the message and a line feed in one write.
void log_signin(std::string_view message);

}  // namespace vorlu::signin
