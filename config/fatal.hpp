// The configuration's one way out of a broken built-in constant.
#pragma once

#include <string_view>

namespace vorlu::config {

// Writes `message` to standard error and aborts the process at once.
[[noreturn]] void fatal_error(std::string_view message);

}  // namespace vorlu::config
