// Text helpers of start-up: UTF-8 validity and Unicode white-space trimming
// (the shared sign-in library's, so both subsystems trim alike), and reading
// environment variables as text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shared-signin/src/text.hpp"

namespace vorlu::shell {

inline bool is_valid_utf8(std::string_view text) { return signin::is_utf8(text); }

// Removes characters with the Unicode White_Space property from both ends.
inline std::string_view trim_unicode_space(std::string_view text) { return signin::trim_unicode_space(text); }

// The variable's value; nullopt when it is unset or not valid UTF-8.
std::optional<std::string> env_text(const char* name);

}  // namespace vorlu::shell
