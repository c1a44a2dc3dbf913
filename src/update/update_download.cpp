// Begin, chunk and install of a self-update, in the order of their checks:
// the first failing check decides the reply, and a failure leaves the slot
// as it was.
#include "src/update/update_download.hpp"

#include <cerrno>

#include "src/commands/child_process.hpp"
#include "src/commands/system_error.hpp"
#include "src/update/base64.hpp"
#include "src/update/checked_installer.hpp"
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

// Started by its kind; the AppImage copy was already made executable.
std::expected<pid_t, int> start_by_kind(const std::filesystem::path& path) {
  ChildSpec spec{.program = path.native(), .quiet = true};
  switch (installer_kind(path.filename().native())) {
    case InstallerKind::Exe:
    case InstallerKind::Msi:
      spec.args = {"/S", "/UPDATE", "/R"};
      break;
    case InstallerKind::AppImage:
      break;
    case InstallerKind::Deb:
    case InstallerKind::Other:
      spec = ChildSpec{.program = "xdg-open", .args = {path.native()}, .search_path = true, .quiet = true};
      break;
  }
  return start_child(spec);
}

// A download that cannot be read whole: a key missing from the build is
// still named first, as for a file that could be read.
std::string unreadable_download_text(std::string_view public_key) {
  auto key_check = verify_signed_bytes({}, public_key);
  if (!key_check && key_check.error() == SignatureError::NoKey)
    return std::string(signature_error_text(SignatureError::NoKey));
  return std::string(signature_error_text(SignatureError::Unreadable));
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
  // One open serves every check and the copy, so nothing swapped in at the
  // path after a check can be what is started.
  auto opened = open_download(download.path);
  if (!opened || opened->size == 0 || opened->size != download.received)
    return std::unexpected(kIncompleteDownloadText);
  if (download.total != 0 && download.total != download.received) return std::unexpected(kSizeMismatchText);
  auto bytes = read_download(*opened);
  if (!bytes) return std::unexpected(unreadable_download_text(public_key));
  auto verified = verify_signed_bytes(*bytes, public_key);
  if (!verified) return std::unexpected(std::string(signature_error_text(verified.error())));

  const bool executable = installer_kind(download.path.filename().native()) == InstallerKind::AppImage;
  auto copy = write_private_copy(download.path.parent_path(), download.path.filename(), *bytes, executable);
  if (!copy) return std::unexpected(kInstallerStartFailedPrefix + system_error_text(copy.error()));
  auto pid = start_by_kind(*copy);
  if (!pid) {
    discard_private_copy(*copy);
    return std::unexpected(kInstallerStartFailedPrefix + system_error_text(pid.error()));
  }
  release_child(*pid);
  return path_reply_text(*copy);
}

}  // namespace vorlu::shell
