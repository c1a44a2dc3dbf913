// The main window's title, English or Persian by the user's locale.
#pragma once

#include <string>
#include <string_view>

namespace vorlu::shell {

inline constexpr std::string_view kEnglishTitle = "Knowledge Base";
// dal alef noon sheen, ZWNJ, noon alef meem heh, combining hamza above.
inline constexpr std::string_view kPersianTitle =
    "\xD8\xAF\xD8\xA7\xD9\x86\xD8\xB4\xE2\x80\x8C\xD9\x86\xD8\xA7\xD9\x85\xD9\x87\xD9\x94";

// True when the language tag or locale name names Persian.
bool is_persian_lang(std::string_view tag);

// Reads LC_ALL, LC_MESSAGES, LANG and LANGUAGE.
std::string window_title();

}  // namespace vorlu::shell
