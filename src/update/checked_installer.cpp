// Reading the download once and writing its private copy, with every
// descriptor owned by a guard.
#include "src/update/checked_installer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <string>

namespace vorlu::shell {
namespace {

int write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

std::optional<OpenedDownload> open_download(const std::filesystem::path& path) {
  OpenedDownload download;
  download.file = signin::UniqueFd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!download.file) return std::nullopt;
  struct stat info {};
  if (::fstat(download.file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  download.size = static_cast<std::uint64_t>(info.st_size);
  return download;
}

std::optional<std::vector<std::uint8_t>> read_download(const OpenedDownload& download) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(download.size);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pread(download.file.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;  // a read error, or the file was shortened meanwhile
    done += static_cast<std::size_t>(n);
  }
  // Grown since the open: what was announced is no longer the whole file.
  std::uint8_t extra = 0;
  if (::pread(download.file.get(), &extra, 1, static_cast<off_t>(done)) != 0) return std::nullopt;
  return bytes;
}

std::expected<std::filesystem::path, int> write_private_copy(const std::filesystem::path& parent,
                                                             const std::filesystem::path& name,
                                                             std::span<const std::uint8_t> bytes, bool executable) {
  std::string dir_template = (parent / (std::string(kInstallerCopyDirPrefix) + "XXXXXX")).native();
  if (::mkdtemp(dir_template.data()) == nullptr) return std::unexpected(errno);
  const std::filesystem::path dir = dir_template;
  const std::filesystem::path copy = dir / name;

  // Owned by this block alone: closed on every path below, and closed before
  // the start, since a file still open for writing cannot be run.
  int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  int err = fd >= 0 ? write_all(fd, bytes) : errno;
  if (fd >= 0) {
    if (err == 0 && executable) (void)::fchmod(fd, 0755);
    if (::close(fd) != 0 && err == 0) err = errno;
  }
  if (err != 0) {
    discard_private_copy(copy);
    return std::unexpected(err);
  }
  return copy;
}

void discard_private_copy(const std::filesystem::path& copy) {
  (void)::unlink(copy.c_str());
  (void)::rmdir(copy.parent_path().c_str());
}

}  // namespace vorlu::shell
