// Environment variables as text: absent and not-UTF-8 values read as unset.
#include "src/main/text.hpp"

#include <cstdlib>

namespace vorlu::shell {

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace vorlu::shell
