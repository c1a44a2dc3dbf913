// Fatal errors of the shell: the message goes to standard error and the
// process aborts at once, without clean-up.
#pragma once

#include <string_view>

namespace vorlu::shell {

[[noreturn]] void fatal(std::string_view message);
[[noreturn]] void fatal(std::string_view message, std::string_view reason);

}  // namespace vorlu::shell
