// Starting the program's own executable again on another page of the panel.
#pragma once

#include <expected>
#include <string>

namespace vorlu::shell {

// The path of the running executable, or the errno of reading it.
std::expected<std::string, int> own_executable_path();

// Starts the own executable with exactly one argument, `address`; the child
// inherits standard streams, environment and working directory and is not
// waited for (a detached thread reaps it). The child's pid, or the errno.
std::expected<int, int> start_second_instance(const std::string& address);

}  // namespace vorlu::shell
