// Which names the dispatcher takes, and how their bodies run.
#include <gtest/gtest.h>

#include <string>

#include "src/commands/command_table.hpp"

namespace vorlu::shell {
namespace {

// Pins the two lookups a command passes through: match_command turns a name into a CommandId or
// nothing, and run_mode tells whether the body of that id runs within the call or as a task. The
// two tables belong together: each id reached by a name in the first has a row in the second. A
// new command therefore needs a row in both.
struct NameCase {
  std::string name;
  std::optional<CommandId> id;
};

TEST(DispatchTable, TakesExactlyTheTableNames) {
  // Seventeen names lead to sixteen ids, because vorlu_gate_open and vorlu_gate_show share
  // GateOpen. The refused names include ones of the right length that differ in the last byte
  // only, such as vorlu_update_begix, so a match on length or prefix would not pass. The name with
  // a NUL is built with an explicit length of 9; without it the string would end at the NUL and
  // equal tts_stop.
  const NameCase cases[] = {
      {"tts_stop", CommandId::TtsStop},
      {"tts_speak", CommandId::TtsSpeak},
      {"tts_available", CommandId::TtsAvailable},
      {"vorlu_gate_open", CommandId::GateOpen},
      {"vorlu_gate_show", CommandId::GateOpen},
      {"vorlu_app_ready", CommandId::AppReady},
      {"vorlu_window_ctl", CommandId::WindowCtl},
      {"vorlu_open_window", CommandId::OpenWindow},
      {"vorlu_signin_mint", CommandId::SigninMint},
      {"vorlu_update_begin", CommandId::UpdateBegin},
      {"vorlu_update_chunk", CommandId::UpdateChunk},
      {"vorlu_signin_share", CommandId::SigninShare},
      {"vorlu_signin_state", CommandId::SigninState},
      {"vorlu_signin_forget", CommandId::SigninForget},
      {"vorlu_update_install", CommandId::UpdateInstall},
      {"vorlu_open_app_window", CommandId::OpenAppWindow},
      {"vorlu_signin_forget_here", CommandId::SigninForgetHere},
      // Not taken: case, trailing blank, prefixes, lengths outside 8..24.
      {"TTS_STOP", std::nullopt},
      {"tts_stop ", std::nullopt},
      {" tts_stop", std::nullopt},
      {"vorlu_gate", std::nullopt},
      {"vorlu_gate_opened", std::nullopt},
      {"vorlu_update_chunks", std::nullopt},
      {"Vorlu_window_ctl", std::nullopt},
      {"tts_sto", std::nullopt},                    // 7 bytes
      {"vorlu_signin_forget_here1", std::nullopt},  // 25 bytes
      {"", std::nullopt},
      {std::string("tts_stop\0", 9), std::nullopt},
      {"oriv_devtools", std::nullopt},
      {"oriv_private_window", std::nullopt},
      {"oriv_set_options", std::nullopt},
      {"plugin:window|title", std::nullopt},
      {"vorlu_update_begix", std::nullopt},
      {"vorlu_signin_statE", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("name: [" + c.name + "]");
    // Comparing the optionals catches both a wrong id and a name wrongly taken or refused.
    EXPECT_EQ(match_command(c.name), c.id);
  }
}

TEST(DispatchTable, SixBodiesRunAsTasks) {
  struct ModeCase {
    CommandId id;
    RunMode mode;
  };
  // Similar names do not imply the same mode: OpenWindow is a task but OpenAppWindow runs in the
  // call, and SigninState runs in the call while the other four sign-in commands are tasks.
  const ModeCase cases[] = {
      {CommandId::TtsStop, RunMode::InCall},       {CommandId::TtsSpeak, RunMode::InCall},
      {CommandId::TtsAvailable, RunMode::InCall},  {CommandId::GateOpen, RunMode::InCall},
      {CommandId::AppReady, RunMode::InCall},      {CommandId::OpenAppWindow, RunMode::InCall},
      {CommandId::UpdateBegin, RunMode::InCall},   {CommandId::UpdateChunk, RunMode::InCall},
      {CommandId::UpdateInstall, RunMode::InCall}, {CommandId::SigninState, RunMode::InCall},
      {CommandId::WindowCtl, RunMode::Task},       {CommandId::OpenWindow, RunMode::Task},
      {CommandId::SigninMint, RunMode::Task},      {CommandId::SigninShare, RunMode::Task},
      {CommandId::SigninForget, RunMode::Task},    {CommandId::SigninForgetHere, RunMode::Task},
  };
  for (const auto& c : cases) {
    // The trace shows the id as its number.
    SCOPED_TRACE(static_cast<int>(c.id));
    EXPECT_EQ(run_mode(c.id), c.mode);
  }
}

}  // namespace
}  // namespace vorlu::shell
