// Small text helpers of start-up: UTF-8 validity, Unicode white-space
// trimming and reading environment variables as text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorlu::shell {

bool is_valid_utf8(std::string_view text);

// Removes characters with the Unicode White_Space property from both ends.
// `text` must be valid UTF-8.
std::string_view trim_unicode_space(std::string_view text);

// The variable's value; nullopt when it is unset or not valid UTF-8.
std::optional<std::string> env_text(const char* name);

}  // namespace vorlu::shell
