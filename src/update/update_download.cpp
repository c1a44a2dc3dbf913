// Begin, chunk and install of a self-update, in the order of their checks:
// the first failing check decides the reply, and a failure leaves the slot
// as it was.
#include "src/update/update_download.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "src/commands/child_process.hpp"
#include "src/commands/system_error.hpp"
#include "src/update/base64.hpp"
#include "src/update/download_files.hpp"
#include "src/update/installer_name.hpp"
#include "src/update/installer_signature.hpp"

namespace vorlu::shell {

std::expected<std::string, std::string> begin_download(UpdateSlot& slot, std::string_view filename,
                                                       std::uint64_t total) {
  auto name = reduce_installer_name(filename);
  if (!name) return std::unexpected(name.error());
  auto dir = ensure_download_dir();
  if (!dir) return std::unexpected(dir.error());
  auto path = create_download_file(*dir, *name);
  if (!path) return std::unexpected(path.error());

  auto guard = slot.lock();
  if (!guard) return std::unexpected(kStatePoisonedText);
  guard->download() = UpdateDownload{*path, total, 0};
  return path_reply_text(*path);
}

std::expected<UpdateProgress, std::string> append_chunk(UpdateSlot& slot, std::string_view data) {
  auto bytes = decode_lenient_base64(data);
  if (!bytes) return std::unexpected(kBadBase64Text);

  auto guard = slot.lock();
  if (!guard) return std::unexpected(kStatePoisonedText);
  std::optional<UpdateDownload>& download = guard->download();
  if (!download) return std::unexpected(kNoDownloadText);
  auto appended = append_to_file(download->path, *bytes);
  if (!appended) return std::unexpected(system_error_text(appended.error()));
  download->received += bytes->size();
  UpdateProgress progress{download->received, download->total, 0};
  progress.percent = progress_percent(progress.received, progress.total);
  return progress;
}

namespace {

std::expected<pid_t, int> start_by_kind(const std::filesystem::path& path) {
  ChildSpec spec{.program = path.native(), .quiet = true};
  switch (installer_kind(path.filename().native())) {
    case InstallerKind::Exe:
    case InstallerKind::Msi:
      spec.args = {"/S", "/UPDATE", "/R"};
      break;
    case InstallerKind::AppImage: {
      struct stat info {};
      if (::stat(path.c_str(), &info) == 0) (void)::chmod(path.c_str(), 0755);
      break;
    }
    case InstallerKind::Deb:
    case InstallerKind::Other:
      spec = ChildSpec{.program = "xdg-open", .args = {path.native()}, .search_path = true, .quiet = true};
      break;
  }
  return start_child(spec);
}

}  // namespace

std::expected<std::string, std::string> check_and_start_installer(UpdateSlot& slot, std::string_view public_key) {
  UpdateDownload download;
  {
    auto guard = slot.lock();
    if (!guard) return std::unexpected(kStatePoisonedText);
    if (!guard->download()) return std::unexpected(kNoDownloadText);
    download = *guard->download();
  }
  struct stat info {};
  if (::stat(download.path.c_str(), &info) != 0 || info.st_size == 0 ||
      static_cast<std::uint64_t>(info.st_size) != download.received)
    return std::unexpected(kIncompleteDownloadText);
  if (download.total != 0 && download.total != download.received) return std::unexpected(kSizeMismatchText);
  auto verified = verify_signed_file(download.path, public_key);
  if (!verified) return std::unexpected(std::string(signature_error_text(verified.error())));

  auto pid = start_by_kind(download.path);
  if (!pid) return std::unexpected(kInstallerStartFailedPrefix + system_error_text(pid.error()));
  release_child(*pid);
  return path_reply_text(download.path);
}

}  // namespace vorlu::shell
