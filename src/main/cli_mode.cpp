// The flag scan that runs before anything else of start-up.
#include "src/main/cli_mode.hpp"

#include <algorithm>

#include "src/signin/cli_modes.hpp"

namespace vorlu::shell {

CliMode cli_mode(std::span<const std::string> args) {
  const auto has = [&](const char* flag) { return std::ranges::find(args, flag) != args.end(); };
  if (has(kSigninStateFlag)) return CliMode::SigninState;
  if (has(kSignoutFlag)) return CliMode::Signout;
  return CliMode::Shell;
}

}  // namespace vorlu::shell
