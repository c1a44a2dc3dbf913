// Operating-system error texts for page replies.
#include "src/commands/system_error.hpp"

#include <cstring>

namespace vorlu::shell {

std::string system_error_text(int error_number) {
  char buffer[256];
  // The GNU form returns a pointer to the text, which may or may not be buffer.
  const char* description = strerror_r(error_number, buffer, sizeof buffer);
  std::string text = description ? description : "Unknown error";
  text += " (os error ";
  text += std::to_string(error_number);
  text += ')';
  return text;
}

}  // namespace vorlu::shell
