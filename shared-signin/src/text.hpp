// Byte-level text helpers shared by the sign-in modules: UTF-8 validation and
// trimming of Unicode white space, on raw bytes without any locale.
#pragma once

#include <string_view>

namespace vorlu::signin {

// True when the bytes are well-formed UTF-8 (NUL included, no surrogates, no
// overlong forms).
bool is_utf8(std::string_view bytes);

// The text without the Unicode white space (White_Space property) at both
// ends. Bytes that do not form UTF-8 are never trimmed.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace vorlu::signin
