// Finding, opening and reading the per-user shared directory.
#include "shared-signin/src/shared_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <system_error>

#include "shared-signin/src/fd.hpp"
#include "shared-signin/src/text.hpp"

namespace vorlu::signin {
namespace {

constexpr std::string_view kDirPrefix = "vorlu-signin-";
constexpr std::string_view kForeignDir = "shared directory is not owned by this user";
constexpr std::size_t kMaxStampFile = 65536;

// The value of a variable that is set and not empty.
const char* env_nonempty(const char* name) {
  const char* v = std::getenv(name);
  return (v != nullptr && *v != '\0') ? v : nullptr;
}

std::filesystem::path temp_base() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr ? std::filesystem::path(tmp) : std::filesystem::path("/tmp");
}

// The path without "." and ".." steps and without a trailing separator, so
// that "/tmp/" and "/tmp" compare equal.
std::filesystem::path normal(const std::filesystem::path& p) {
  std::filesystem::path n = p.lexically_normal();
  if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
  return n;
}

}  // namespace

std::string home_key(std::string_view home) {
  std::uint32_t h = 0x84222325u;
  for (char c : home) {
    h = (h ^ static_cast<unsigned char>(c)) * 0x1B3u;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = kHex[h & 0xF];
    h >>= 4;
  }
  return out;
}

std::filesystem::path shared_dir() {
  if (const char* d = env_nonempty("VORLU_SIGNIN_DIR")) return std::filesystem::path(d);
  std::filesystem::path base;
  if (const char* rt = env_nonempty("XDG_RUNTIME_DIR")) {
    base = rt;
  } else {
    base = temp_base();
  }
  std::string_view home;
  if (const char* h = std::getenv("HOME"); h != nullptr && is_utf8(h)) home = h;
  return base / (std::string(kDirPrefix) + home_key(home));
}

std::int64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

std::int64_t parse_signed_out_at(std::string_view text) {
  if (!is_utf8(text)) return 0;
  std::string_view s = trim_unicode_space(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
  }
  // Accumulate negatively so that the smallest value fits as well.
  std::int64_t value = 0;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (char c : s) {
    int digit = c - '0';
    if (value < kMin / 10 || value * 10 < kMin + digit) return 0;
    value = value * 10 - digit;
  }
  if (negative) return value;
  if (value == kMin) return 0;
  return -value;
}

bool is_in_shared_temp(const std::filesystem::path& dir) {
  if (env_nonempty("VORLU_SIGNIN_DIR") != nullptr) return false;
  return normal(dir).parent_path() == normal(temp_base());
}

std::expected<UniqueFd, std::string> open_shared_dir(const std::filesystem::path& dir,
                                                     bool create) {
  const bool guarded = is_in_shared_temp(dir);
  if (create) {
    std::error_code ec;
    std::filesystem::path parent = dir.parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (ec) return std::unexpected(ec.message());
    // In the shared temporary directory nobody else may ever write into ours,
    // not even before its bits are narrowed below.
    if (::mkdir(dir.c_str(), guarded ? 0700 : 0777) != 0 && errno != EEXIST) {
      return std::unexpected(errno_text(errno));
    }
  }
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (guarded ? O_NOFOLLOW : 0);
  // A trailing separator would make the system follow a link despite
  // O_NOFOLLOW.
  const std::filesystem::path target = guarded ? normal(dir) : dir;
  UniqueFd fd(::open(target.empty() ? "." : target.c_str(), flags));
  if (!fd) return std::unexpected(errno_text(errno));
  if (guarded) {
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno_text(errno));
    if (st.st_uid != ::geteuid()) return std::unexpected(std::string(kForeignDir));
  }
  return fd;
}

std::int64_t read_signed_out_at(const std::filesystem::path& dir) {
  auto dfd = open_shared_dir(dir, false);
  if (!dfd) return 0;
  UniqueFd fd(::openat(dfd->get(), kSignedOutAtFile.data(), O_RDONLY | O_CLOEXEC));
  if (!fd) return 0;
  // A stamp is a few bytes; anything much longer cannot be one.
  std::string text;
  char buf[512];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > kMaxStampFile) return 0;
  }
  return parse_signed_out_at(text);
}

}  // namespace vorlu::signin
