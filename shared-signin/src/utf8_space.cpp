// UTF-8 decoding just far enough to find white space at the ends of a text.
#include "shared-signin/src/utf8_space.hpp"

#include <cstdint>
#include <optional>

namespace vorlu::signin::utf8 {
namespace {

struct Decoded {
  char32_t cp;
  std::size_t len;
};

// The code point that starts at `pos`, if the bytes there are well-formed UTF-8.
std::optional<Decoded> decode_at(std::string_view s, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return Decoded{b0, 1};
  std::size_t len;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (pos + len > s.size()) return std::nullopt;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return Decoded{cp, len};
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

bool is_valid(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto d = decode_at(text, i);
    if (!d) return false;
    i += d->len;
  }
  return true;
}

std::string_view trim_space(std::string_view text) {
  // Leading: decode forwards.
  std::size_t start = 0;
  while (start < text.size()) {
    auto d = decode_at(text, start);
    if (!d || !is_white_space(d->cp)) break;
    start += d->len;
  }
  text.remove_prefix(start);
  // Trailing: step back to the start of the last code point (at most 4 bytes).
  while (!text.empty()) {
    std::size_t back = 1;
    while (back < 4 && back < text.size() &&
           (static_cast<unsigned char>(text[text.size() - back]) & 0xC0) == 0x80) {
      ++back;
    }
    auto d = decode_at(text, text.size() - back);
    if (!d || d->len != back || !is_white_space(d->cp)) break;
    text.remove_suffix(back);
  }
  return text;
}

}  // namespace vorlu::signin::utf8
