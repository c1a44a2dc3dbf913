// Rate, language and text rules of the speech commands.
#include "src/speech/speech_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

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

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

bool is_blank_text(std::string_view text) noexcept {
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    char32_t c = 0;
    std::size_t length = 1;
    if (lead < 0x80) {
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      c = lead & 0x1F, length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      c = lead & 0x0F, length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
      c = lead & 0x07, length = 4;
    } else {
      return false;  // not UTF-8: certainly not white space
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (!is_white_space(c)) return false;
    i += length;
  }
  return true;
}

}  // namespace vorlu::shell
