// Dispatch by name: bodies that run in the call get the invoke here; task
// bodies get it moved into a task on the runtime, and the dispatcher returns
// at once.
#include "src/commands/dispatcher.hpp"

#include <utility>

#include "framework/channel/invoke.hpp"
#include "framework/runtime/runtime.hpp"
#include "src/commands/command_table.hpp"
#include "src/commands/gate.hpp"
#include "src/panel_windows/open_window.hpp"
#include "src/signin/signin_commands.hpp"
#include "src/speech/speech_commands.hpp"
#include "src/update/update_commands.hpp"
#include "src/window_ctl/window_ctl.hpp"

namespace vorlu::shell {
namespace {

// The invoke moves into the task; nobody waits for the task.
void start_task(void (*body)(fw::Invoke), fw::Invoke invoke) {
  fw::runtime::spawn([body, inv = std::move(invoke)]() mutable { body(std::move(inv)); });
}

}  // namespace

bool invoke_handler(fw::Invoke invoke) {
  auto id = match_command(invoke.command());
  if (!id) return false;
  switch (*id) {
    case CommandId::TtsStop:
      tts_stop_body(std::move(invoke));
      return true;
    case CommandId::TtsSpeak:
      tts_speak_body(std::move(invoke));
      return true;
    case CommandId::TtsAvailable:
      tts_available_body(std::move(invoke));
      return true;
    case CommandId::GateOpen:
      gate_open_body(std::move(invoke));
      return true;
    case CommandId::AppReady:
      app_ready_body(std::move(invoke));
      return true;
    case CommandId::OpenAppWindow:
      open_app_window_body(std::move(invoke));
      return true;
    case CommandId::UpdateBegin:
      update_begin_body(std::move(invoke));
      return true;
    case CommandId::UpdateChunk:
      update_chunk_body(std::move(invoke));
      return true;
    case CommandId::UpdateInstall:
      update_install_body(std::move(invoke));
      return true;
    case CommandId::WindowCtl:
      start_task(window_ctl_body, std::move(invoke));
      return true;
    case CommandId::OpenWindow:
      start_task(open_window_body, std::move(invoke));
      return true;
    case CommandId::SigninState:
      signin_state_body(std::move(invoke));
      return true;
    // These start their own tasks on the runtime and return at once.
    case CommandId::SigninMint:
      signin_mint_body(std::move(invoke));
      return true;
    case CommandId::SigninShare:
      signin_share_body(std::move(invoke));
      return true;
    case CommandId::SigninForget:
      signin_forget_body(std::move(invoke));
      return true;
    case CommandId::SigninForgetHere:
      signin_forget_here_body(std::move(invoke));
      return true;
  }
  return false;
}

bool invoke_handler_shim(fw::Invoke invoke) { return invoke_handler(std::move(invoke)); }

}  // namespace vorlu::shell
