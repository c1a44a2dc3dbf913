// The page commands tts_available, tts_speak and tts_stop.
#pragma once

namespace fw {
class Invoke;
}

namespace vorlu::shell {

void tts_available_body(fw::Invoke invoke);
void tts_speak_body(fw::Invoke invoke);
void tts_stop_body(fw::Invoke invoke);

}  // namespace vorlu::shell
