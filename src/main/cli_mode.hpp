// Which command-line sign-in mode, if any, the argument list asks for.
#pragma once

#include <span>
#include <string>

namespace vorlu::shell {

enum class CliMode { Shell, SigninState, Signout };

// Exact, case-sensitive whole-argument matches anywhere in the list (the
// program path included); the state flag wins when both are present.
CliMode cli_mode(std::span<const std::string> args);

}  // namespace vorlu::shell
