// Speaking through the desktop speech tool "spd-say", found on PATH with
// `which` on every use (the availability answer alone is cached).
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace vorlu::shell {

inline constexpr const char* kSpeechTool = "spd-say";
inline constexpr const char* kNoTtsBackendText = "no tts backend";

// "spd-say" when `which spd-say` succeeds; probes afresh on every call.
std::optional<std::string> find_tts_backend();

// The first answer of find_tts_backend, kept for the life of the process.
bool speech_available_cached();

struct SpeakRequest {
  std::string text;
  std::optional<std::string> lang;
  float rate = 1.0f;
};

// Cancels earlier speech and starts speaking (not waited for). Fails with
// "no tts backend" or the system error text of a failed start.
std::expected<void, std::string> speak(const SpeakRequest& request);

// Cancels whatever is being spoken, when the tool is there.
void stop_speaking();

}  // namespace vorlu::shell
