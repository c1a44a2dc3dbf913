// The names of the shell's page commands and how each body runs. Matching is
// by length first, then at most four exact byte comparisons; nothing is
// allocated, trimmed or case-folded.
#pragma once

#include <optional>
#include <string_view>

namespace vorlu::shell {

enum class CommandId {
  TtsStop,
  TtsSpeak,
  TtsAvailable,
  GateOpen,  // vorlu_gate_open and vorlu_gate_show share one body
  AppReady,
  WindowCtl,
  OpenWindow,
  SigninMint,
  UpdateBegin,
  UpdateChunk,
  SigninShare,
  SigninState,
  SigninForget,
  UpdateInstall,
  OpenAppWindow,
  SigninForgetHere,
};

enum class RunMode { InCall, Task };

std::optional<CommandId> match_command(std::string_view name) noexcept;
RunMode run_mode(CommandId id) noexcept;

}  // namespace vorlu::shell
