// Bodies of the speech commands; they run in the dispatcher call.
#include "src/speech/speech_commands.hpp"

#include "framework/channel/invoke.hpp"
#include "src/speech/speech.hpp"
#include "src/speech/speech_text.hpp"

namespace vorlu::shell {

// Turns page calls into speech calls: arguments are read from the invoke, failures go back through
// reject and results through resolve. Each body answers once, on whichever path it leaves.
void tts_available_body(fw::Invoke invoke) { invoke.resolve(speech_available_cached()); }

void tts_speak_body(fw::Invoke invoke) {
  auto text = invoke.required_string("text");
  if (!text) return invoke.reject(text.error());
  auto lang = invoke.optional_string("lang");
  if (!lang) return invoke.reject(lang.error());
  auto rate = invoke.optional_number("rate");
  if (!rate) return invoke.reject(rate.error());

  // A rate the page left out becomes 1.0 here, before it is narrowed to float.
  SpeakRequest request{std::move(*text), std::move(*lang), speech_rate_from_number(rate->value_or(1.0))};
  auto spoken = speak(request);
  if (!spoken) return invoke.reject(spoken.error());
  invoke.resolve(nullptr);
}

void tts_stop_body(fw::Invoke invoke) {
  stop_speaking();
  invoke.resolve(nullptr);
}

}  // namespace vorlu::shell
