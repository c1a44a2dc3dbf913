// A built-in constant that does not parse or compile leaves no sound context
// to run with: say which one and abort.
#include "config/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace vorlu::config {

void fatal_error(std::string_view message) {
  std::fprintf(stderr, "vorlu-kb: fatal error: %.*s\n", static_cast<int>(message.size()),
               message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace vorlu::config
