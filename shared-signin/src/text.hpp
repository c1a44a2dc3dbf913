// Byte-level text helpers shared by the sign-in modules and the shell: UTF-8
// decoding and validation, lossy repair, and trimming of Unicode white space,
// on raw bytes without any locale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorlu::signin {

// One decoded UTF-8 sequence: its scalar value and its length in bytes;
// length 0 when the bytes at that place do not form UTF-8.
struct Utf8Scalar {
  char32_t value = 0;
  std::size_t length = 0;
};

// Decodes the sequence at the start of `bytes` (well-formed only: no
// surrogates, no overlong forms, nothing past U+10FFFF, nothing truncated).
Utf8Scalar decode_utf8(std::string_view bytes);

// True for the characters with the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// The bytes with every byte that does not start a well-formed sequence
// replaced by U+FFFD, one replacement per such byte.
std::string lossy_utf8(std::string_view bytes);

// True when the bytes are well-formed UTF-8 (NUL included, no surrogates, no
// overlong forms).
bool is_utf8(std::string_view bytes);

// The text without the Unicode white space (White_Space property) at both
// ends. Bytes that do not form UTF-8 are never trimmed.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace vorlu::signin
