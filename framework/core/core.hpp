// The framework's core command groups, reached from pages as
// "plugin:<group>|<command>" once the access test has let them pass.
#pragma once

#include <string_view>

#include "framework/channel/invoke.hpp"

namespace fw::core {

// Runs the command of the group with the invoke, which it answers. Returns false,
// leaving the invoke untouched, when the group or the command is unknown.
bool dispatch(std::string_view group, std::string_view command, Invoke& invoke);

}  // namespace fw::core
