// Start-up, in order: sign-in flags, environment defaults (while the process
// has one thread), start address, title, builder with the set-up step and
// the dispatcher, the context on its own thread, then build and run.
#include "src/main/shell_main.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/context.hpp"
#include "framework/app/app.hpp"
#include "framework/channel/invoke.hpp"
#include "src/commands/dispatcher.hpp"
#include "src/main/addresses.hpp"
#include "src/main/cli_mode.hpp"
#include "src/main/context_thread.hpp"
#include "src/main/env_defaults.hpp"
#include "src/main/fatal.hpp"
#include "src/main/setup_app.hpp"
#include "src/main/start_address.hpp"
#include "src/main/title.hpp"
#include "src/signin/cli_modes.hpp"

namespace vorlu::shell {
namespace {

constexpr const char* kRunFailed = "error while running vorlu desktop shell";

}  // namespace

void shell_main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);

  switch (cli_mode(args)) {
    case CliMode::SigninState:
      run_signin_state_mode();
    case CliMode::Signout:
      run_signout_mode();
    case CliMode::Shell:
      break;
  }

  apply_env_defaults();
  set_start_url(choose_start_url(args));
  std::string title = window_title();

  fw::AppBuilder builder;
  builder.setup([data = SetupData{std::move(title), &start_url()}](fw::AppHandle& app) mutable {
    return setup_app(app, std::move(data));
  });
  builder.invoke_handler(invoke_handler_shim);

  fw::AppContext context = build_context_on_thread(config::packaged_assets());

  auto app = std::move(builder).build(std::move(context));
  if (!app) fatal(kRunFailed, app.error());
  const int code = app->run();
  // Detached threads (the sign-out watcher) may still run: leave without
  // destroying statics under them.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace vorlu::shell
