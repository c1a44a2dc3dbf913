// The start address rule: the first argument when it is an https address on
// the panel's host, else the built-in panel address.
#pragma once

#include <span>
#include <string>

namespace vorlu::shell {

// `args` is the whole argument list, the program path first. Returns the
// accepted argument unchanged, or panel_url().
std::string choose_start_url(std::span<const std::string> args);

}  // namespace vorlu::shell
