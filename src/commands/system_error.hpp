// The text by which an operating-system error reaches a page: the system's
// description, then " (os error N)".
#pragma once

#include <string>

namespace vorlu::shell {

std::string system_error_text(int error_number);

}  // namespace vorlu::shell
