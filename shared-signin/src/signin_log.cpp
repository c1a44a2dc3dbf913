// One write per line, so that lines of several threads do not interleave.
#include "shared-signin/src/signin_log.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace vorlu::signin {

void log_signin(std::string_view message) {
  std::string line;
  line.reserve(kLogPrefix.size() + message.size() + 1);
  line += kLogPrefix;
  line += message;
  line += '\n';
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a diagnostic line that cannot be written is dropped
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace vorlu::signin
