// Rate, language and text rules of the speech commands.
#include "src/speech/speech_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "shared-signin/src/text.hpp"

namespace vorlu::shell {

std::string speech_rate_value(float rate) {
  float x = rate;
  if (x < 0.1f) x = 0.1f;
  if (x > 2.0f) x = 2.0f;
  float y = (x - 1.0f) * 100.0f;
  // std::round rounds halves away from zero.
  auto value = static_cast<std::int32_t>(std::round(y));
  value = std::clamp<std::int32_t>(value, -100, 100);
  return std::to_string(value);
}

float speech_rate_from_number(double rate) noexcept {
  constexpr double kFloatMax = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(rate, -kFloatMax, kFloatMax));
}

std::string_view language_part(std::string_view lang) noexcept {
  return lang.substr(0, lang.find_first_of("-_"));
}

std::string_view cut_to_scalars(std::string_view text, std::size_t max_scalars) noexcept {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Every byte that is not a continuation byte starts a scalar value.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (count == max_scalars) return text.substr(0, i);
      ++count;
    }
  }
  return text;
}

// Bytes that are not UTF-8 are never trimmed, so they are not blank either.
bool is_blank_text(std::string_view text) noexcept { return signin::trim_unicode_space(text).empty(); }

}  // namespace vorlu::shell
