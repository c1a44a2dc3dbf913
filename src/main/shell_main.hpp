// The process entry of the desktop shell.
#pragma once

namespace vorlu::shell {

// Runs a command-line sign-in mode, or the shell until its event loop ends;
// never returns.
[[noreturn]] void shell_main(int argc, char** argv);

}  // namespace vorlu::shell
