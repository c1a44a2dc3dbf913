// Text rules of the speech commands: the rate value handed to the speech
// tool, the language part, the 400-character cut and the blank test.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorlu::shell {

inline constexpr std::size_t kMaxSpokenScalars = 400;

// The tool's rate from the page's rate (1.0 is normal speed), in 32-bit
// floating point: clamped to 0.1..2.0, scaled to -90..100, halves rounded
// away from zero, in decimal.
std::string speech_rate_value(float rate);

// The page's number as a 32-bit float; values beyond the float range
// become the largest float of their sign (the rate clamp makes them 0.1 or 2).
float speech_rate_from_number(double rate) noexcept;

// The text before the first '-' or '_' (all of it when there is neither).
std::string_view language_part(std::string_view lang) noexcept;

// The first `max_scalars` Unicode scalar values of UTF-8 `text`.
std::string_view cut_to_scalars(std::string_view text, std::size_t max_scalars) noexcept;

// True when `text` holds only Unicode White_Space characters (or nothing).
bool is_blank_text(std::string_view text) noexcept;

}  // namespace vorlu::shell
