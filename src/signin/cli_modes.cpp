// The --vorlu-signin-state and --vorlu-signout modes.
#include "src/signin/cli_modes.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shared-signin/src/record.hpp"
#include "shared-signin/src/secret_store.hpp"
#include "shared-signin/src/sign_out.hpp"
#include "shared-signin/src/signin_config.hpp"

namespace vorlu::shell {
namespace {

// Each mode performs one operation on the shared sign-in, writes one line and ends the process
// itself, so control never goes back to the caller. The state mode exits with 0 whatever it finds,
// while the sign-out mode reports a failure on standard error and exits with 2. Both send their
// line through write_line, which aborts on failure, so neither exit code is given for a line that
// was lost.
constexpr std::string_view kSignedIn = "shared sign-in: signed in";
constexpr std::string_view kSignedOut = "shared sign-in: signed out";
constexpr std::string_view kRecordRemoved = "shared sign-in: signed out (record removed)";
constexpr std::string_view kNoRecord = "shared sign-in: signed out (no record)";
constexpr std::string_view kFailedOpen = "shared sign-in: sign-out failed (";
constexpr std::string_view kFailedClose = ")";
constexpr const char* kWriteFailed = "vorlu-kb: cannot write the sign-in mode's output\n";
constexpr int kExitDone = 0;
constexpr int kExitSignoutFailed = 2;

// The mode's one line; a line that cannot be written is fatal.
void write_line(int fd, std::string_view text) {
  std::string line(text);
  line += '\n';
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    // Interrupted before any byte was taken: the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure too, since done would not advance and the loop would spin.
    if (n <= 0) {
      std::fputs(kWriteFailed, stderr);
      std::abort();
    }
    // A write may be partial: if 10 of the 26 bytes of the signed-in line are taken, the next
    // round sends the remaining 16.
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void run_signin_state_mode() {
  bool signed_in = false;
  {
    // The inner block destroys config and record before std::exit, which does not run the
    // destructors of locals.
    auto config = signin::make_signin_config();
    auto record = signin::read_shared_record(config);
    // A store that cannot be read counts as signed out, with no other message.
    signed_in = record && record->has_value();
  }
  write_line(STDOUT_FILENO, signed_in ? kSignedIn : kSignedOut);
  std::exit(kExitDone);
}

void run_signout_mode() {
  // The lambda's scope ends config before any of the exits below, for the same reason as in the
  // state mode.
  auto result = [] {
    auto config = signin::make_signin_config();
    return signin::sign_out_everywhere(config);
  }();
  if (!result) {
    std::string line(kFailedOpen);
    line += result.error().text();
    line += kFailedClose;
    write_line(STDERR_FILENO, line);
    std::exit(kExitSignoutFailed);
  }
  // The value tells whether a record was there to remove; both answers are a success with exit
  // code 0.
  write_line(STDOUT_FILENO, *result ? kRecordRemoved : kNoRecord);
  std::exit(kExitDone);
}

}  // namespace vorlu::shell
