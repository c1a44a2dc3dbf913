// Sign-out everywhere: logout request, deletion of the shared item and the
// new sign-out stamp that the other applications watch.
#include "shared-signin/src/sign_out.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "shared-signin/src/device_lock.hpp"
#include "shared-signin/src/fd.hpp"
#include "shared-signin/src/record.hpp"
#include "shared-signin/src/shared_dir.hpp"
#include "shared-signin/src/signin_config.hpp"

namespace vorlu::signin {
namespace {

// Rewrites "signed-out-at" in place; every failure is ignored, as a missed
// stamp only delays what the watchers notice.
void write_stamp(const std::filesystem::path& dir, std::int64_t stamp) {
  auto dfd = open_shared_dir(dir, true);
  if (!dfd) return;
  UniqueFd fd(::openat(dfd->get(), kSignedOutAtFile.data(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!fd) return;
  std::string text = std::to_string(stamp) + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::string_view SigninError::text() const {
  switch (kind_) {
    case Kind::Busy:
      return kBusyText;
    case Kind::Refused:
      return kRefusedText;
    case Kind::NoVault:
      return kNoVaultText;
    case Kind::Other:
      return other_;
  }
  return other_;
}

std::int64_t next_signed_out_at(std::int64_t previous, std::int64_t now) {
  auto next = static_cast<std::int64_t>(static_cast<std::uint64_t>(previous) + 1u);
  return next > now ? next : now;
}

std::expected<bool, SigninError> sign_out_everywhere(SharedSigninConfig& config) {
  auto lock = acquire_device_lock(config.dir, config.lock_timeout);
  if (!lock) return std::unexpected(SigninError::busy());

  auto record = read_shared_record(config);
  if (!record) return std::unexpected(SigninError::no_vault());
  const bool had_record = record->has_value();
  if (had_record) logout_everywhere(config.http, (*record)->refresh_token());

  if (!keyring_delete(config.keyring)) return std::unexpected(SigninError::no_vault());

  const std::int64_t now = now_ms();
  write_stamp(config.dir, next_signed_out_at(read_signed_out_at(config.dir), now));
  return had_record;
}

}  // namespace vorlu::signin
