// File-system side of the downloads, with descriptors owned by a small guard.
#include "src/update/download_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "shared-signin/src/text.hpp"
#include "src/commands/system_error.hpp"

namespace vorlu::shell {
namespace {

// Prepares the user's private download directory and fills a file in it. ensure_download_dir
// settles the directory, create_download_file makes or empties the file and returns its path, and
// append_to_file adds bytes to that existing file. No descriptor stays open between these calls,
// so each opens its target anew and refuses a symbolic link as the last path component. Fd closes
// its descriptor on early returns.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes now and reports the error of close itself.
  int close_now() {
    // The descriptor is given up even when close fails, so the destructor cannot close the same
    // number again after it has been reused.
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

}  // namespace

std::filesystem::path download_dir_path() {
  const char* tmp = std::getenv("TMPDIR");
  std::filesystem::path base = (tmp && *tmp) ? std::filesystem::path(tmp) : std::filesystem::path("/tmp");
  return base / kDownloadDirName;
}

std::expected<std::filesystem::path, std::string> ensure_download_dir() {
  std::filesystem::path dir = download_dir_path();
  std::error_code ec;
  std::filesystem::create_directories(dir.parent_path(), ec);
  if (ec) return std::unexpected(system_error_text(ec.value()));
  // EEXIST is no failure: the directory may remain from an earlier download, and the checks below
  // decide whether it is acceptable.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(system_error_text(errno));

  struct stat link_info {};
  if (::lstat(dir.c_str(), &link_info) != 0) return std::unexpected(system_error_text(errno));
  if (S_ISLNK(link_info.st_mode)) return std::unexpected(kDownloadDirLinkText);
  if (!S_ISDIR(link_info.st_mode)) return std::unexpected(system_error_text(ENOTDIR));

  // Checked again on the opened directory, so a swap after lstat is caught.
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.ok()) {
    if (errno == ELOOP) return std::unexpected(kDownloadDirLinkText);
    return std::unexpected(system_error_text(errno));
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(system_error_text(errno));
  if (info.st_uid != ::geteuid()) return std::unexpected(kDownloadDirForeignText);
  // The mask 07777 includes the set-id and sticky bits, so 01700 is reset just like 0755. fchmod
  // acts on the directory whose owner was just checked, whatever the path names by now.
  if ((info.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0)
    return std::unexpected(system_error_text(errno));
  return dir;
}

std::expected<std::filesystem::path, std::string> create_download_file(const std::filesystem::path& dir,
                                                                       std::string_view name) {
  Fd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir_fd.ok()) return std::unexpected(system_error_text(errno));
  std::string file_name(name);
  // `name` must be a bare file name, since openat ignores dir_fd for an absolute path.
  Fd file(::openat(dir_fd.get(), file_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file.ok()) return std::unexpected(system_error_text(errno));
  if (int err = file.close_now()) return std::unexpected(system_error_text(err));
  return dir / file_name;
}

// Without O_CREAT a missing file is an error rather than a new file. A failure midway leaves the
// bytes already written in place.
std::expected<void, int> append_to_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  Fd file(::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
  if (!file.ok()) return std::unexpected(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (int err = file.close_now()) return std::unexpected(err);
  return {};
}

std::string path_reply_text(const std::filesystem::path& path) { return signin::lossy_utf8(path.native()); }

}  // namespace vorlu::shell
