// Command name matching for the dispatcher.
#include "src/commands/command_table.hpp"

namespace vorlu::shell {

std::optional<CommandId> match_command(std::string_view name) noexcept {
  switch (name.size()) {
    case 8:
      if (name == "tts_stop") return CommandId::TtsStop;
      break;
    case 9:
      if (name == "tts_speak") return CommandId::TtsSpeak;
      break;
    case 13:
      if (name == "tts_available") return CommandId::TtsAvailable;
      break;
    case 15:
      if (name == "vorlu_gate_open" || name == "vorlu_gate_show") return CommandId::GateOpen;
      if (name == "vorlu_app_ready") return CommandId::AppReady;
      break;
    case 16:
      if (name == "vorlu_window_ctl") return CommandId::WindowCtl;
      break;
    case 17:
      if (name == "vorlu_open_window") return CommandId::OpenWindow;
      if (name == "vorlu_signin_mint") return CommandId::SigninMint;
      break;
    case 18:
      if (name == "vorlu_update_begin") return CommandId::UpdateBegin;
      if (name == "vorlu_update_chunk") return CommandId::UpdateChunk;
      if (name == "vorlu_signin_share") return CommandId::SigninShare;
      if (name == "vorlu_signin_state") return CommandId::SigninState;
      break;
    case 19:
      if (name == "vorlu_signin_forget") return CommandId::SigninForget;
      break;
    case 20:
      if (name == "vorlu_update_install") return CommandId::UpdateInstall;
      break;
    case 21:
      if (name == "vorlu_open_app_window") return CommandId::OpenAppWindow;
      break;
    case 24:
      if (name == "vorlu_signin_forget_here") return CommandId::SigninForgetHere;
      break;
    default:
      break;
  }
  return std::nullopt;
}

RunMode run_mode(CommandId id) noexcept {
  switch (id) {
    case CommandId::WindowCtl:
    case CommandId::OpenWindow:
    case CommandId::SigninMint:
    case CommandId::SigninShare:
    case CommandId::SigninForget:
    case CommandId::SigninForgetHere:
      return RunMode::Task;
    default:
      return RunMode::InCall;
  }
}

}  // namespace vorlu::shell
