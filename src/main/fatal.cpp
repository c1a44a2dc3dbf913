// Writes the fatal message with plain write(2) so that nothing buffered or
// allocated stands between the message and abort().
#include "src/main/fatal.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vorlu::shell {
namespace {

void write_all(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void fatal(std::string_view message) {
  std::string line(message);
  line += '\n';
  write_all(line);
  std::abort();
}

void fatal(std::string_view message, std::string_view reason) {
  std::string line(message);
  line += ": ";
  line += reason;
  fatal(line);
}

}  // namespace vorlu::shell
