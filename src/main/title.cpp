// Title choice: the first usable locale variable decides; LANGUAGE only
// refines a locale that is set and is not the C locale.
#include "src/main/title.hpp"

#include <array>
#include <optional>

#include "src/main/text.hpp"

namespace vorlu::shell {
namespace {

std::optional<std::string> first_locale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (auto value = env_text(name)) {
      const std::string_view trimmed = trim_unicode_space(*value);
      if (!trimmed.empty()) return std::string(trimmed);
    }
  }
  return std::nullopt;
}

bool is_c_locale(std::string_view locale) {
  return locale == "C" || locale == "POSIX" || locale.starts_with("C.");
}

// The first non-empty entry of LANGUAGE, or nullopt.
std::optional<std::string> first_language_entry() {
  const auto value = env_text("LANGUAGE");
  if (!value) return std::nullopt;
  std::string_view rest = trim_unicode_space(*value);
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view entry = trim_unicode_space(rest.substr(0, colon));
    if (!entry.empty()) return std::string(entry);
    if (colon == std::string_view::npos) break;
    rest = rest.substr(colon + 1);
  }
  return std::nullopt;
}

}  // namespace

bool is_persian_lang(std::string_view tag) {
  // Not valid UTF-8 cannot be trimmed as text, and names no language.
  if (!is_valid_utf8(tag)) return false;
  const std::string_view trimmed = trim_unicode_space(tag);
  if (trimmed.empty()) return false;
  std::string head(trimmed.substr(0, trimmed.find_first_of("-.@_")));
  for (char& c : head) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static constexpr std::array<std::string_view, 5> kCodes = {"fa", "fas", "per", "pes", "prs"};
  for (const auto code : kCodes) {
    if (head == code) return true;
  }
  return false;
}

std::string window_title() {
  const auto locale = first_locale();
  if (!locale || is_c_locale(*locale)) return std::string(kEnglishTitle);
  const std::string tag = first_language_entry().value_or(*locale);
  return std::string(is_persian_lang(tag) ? kPersianTitle : kEnglishTitle);
}

}  // namespace vorlu::shell
