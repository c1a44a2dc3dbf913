// Unicode white space around UTF-8 text, as the sign-in inputs are trimmed.
#pragma once

#include <string_view>

namespace vorlu::signin::utf8 {

bool is_valid(std::string_view text);

// `text` without the Unicode white space (the White_Space property) at both
// ends. Bytes that do not decode as UTF-8 are kept as they are.
std::string_view trim_space(std::string_view text);

}  // namespace vorlu::signin::utf8
