// The shell's page-command dispatcher: the framework hands it every command
// that passed the access test and is not a framework key.
#pragma once

namespace fw {
class Invoke;
}

namespace vorlu::shell {

// True when the name is one of the shell's commands and its body has run or
// has been started; false (the invoke discarded, unanswered) otherwise.
bool invoke_handler(fw::Invoke invoke);

// The form registered with the framework once at start-up.
bool invoke_handler_shim(fw::Invoke invoke);

}  // namespace vorlu::shell
