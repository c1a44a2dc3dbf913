// UTF-8 decoding, validation, lossy repair and Unicode white-space trimming
// on raw bytes.
#include "shared-signin/src/text.hpp"

#include <cstddef>
#include <cstdint>

namespace vorlu::signin {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

Utf8Scalar decode_utf8(std::string_view s) {
  if (s.empty()) return {};
  auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {};
  }
  if (s.size() < len) return {};
  for (std::size_t i = 1; i < len; ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, len};
}

bool is_unicode_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    Utf8Scalar d = decode_utf8(bytes);
    if (d.length == 0) {
      out += kReplacementCharacter;
      bytes.remove_prefix(1);
    } else {
      out.append(bytes.substr(0, d.length));
      bytes.remove_prefix(d.length);
    }
  }
  return out;
}

bool is_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    Utf8Scalar d = decode_utf8(bytes);
    if (d.length == 0) return false;
    bytes.remove_prefix(d.length);
  }
  return true;
}

std::string_view trim_unicode_space(std::string_view text) {
  for (;;) {
    Utf8Scalar d = decode_utf8(text);
    if (d.length == 0 || !is_unicode_white_space(d.value)) break;
    text.remove_prefix(d.length);
  }
  for (;;) {
    // A UTF-8 sequence is at most four bytes: try each start position.
    bool trimmed = false;
    for (std::size_t len = 1; len <= 4 && len <= text.size(); ++len) {
      Utf8Scalar d = decode_utf8(text.substr(text.size() - len));
      if (d.length == len) {
        if (is_unicode_white_space(d.value)) {
          text.remove_suffix(len);
          trimmed = true;
        }
        break;
      }
    }
    if (!trimmed) break;
  }
  return text;
}

}  // namespace vorlu::signin
