// The boot language handed to the page: a two-byte language code or empty.
#pragma once

#include <string>
#include <string_view>

namespace vorlu::shell {

// Full Unicode lower-case mapping of UTF-8 text (root locale).
std::string unicode_lower(std::string_view text);

// The language part of one locale value when it is two bytes after lower-casing.
std::string boot_language_of(std::string_view locale_value);

// From LC_ALL, LC_MESSAGES, LANG in this order; LANGUAGE is not consulted.
std::string boot_language();

}  // namespace vorlu::shell
