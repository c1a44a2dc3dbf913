// Boot language: the first locale variable whose language part, lower-cased,
// is exactly two bytes long. Values are not trimmed.
#include "src/main/boot_language.hpp"

#include <memory>

#include <unicode/ucasemap.h>

#include "src/main/text.hpp"

namespace vorlu::shell {

std::string unicode_lower(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status), &ucasemap_close);
  if (U_FAILURE(status)) return std::string(text);
  std::string out(text.size() * 3 + 4, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    const int32_t n = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                                           static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(n) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::string(text);
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return std::string(text);
}

std::string boot_language_of(std::string_view locale_value) {
  const std::string lowered = unicode_lower(locale_value.substr(0, locale_value.find_first_of("_.-@")));
  return lowered.size() == 2 ? lowered : std::string();
}

std::string boot_language() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const auto value = env_text(name);
    if (!value) continue;
    std::string code = boot_language_of(*value);
    if (!code.empty()) return code;
  }
  return {};
}

}  // namespace vorlu::shell
