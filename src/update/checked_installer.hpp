// The installer that is started is the one that was checked. The download is
// opened once, read whole through that one descriptor and checked from
// memory; those same bytes are then written into a fresh private directory
// that no page command ever writes to, and that copy is what gets started.
// A page (or anyone else) rewriting the download file afterwards, while an
// opener or package tool has not read it yet, changes nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "shared-signin/src/fd.hpp"

namespace vorlu::shell {

// Prefix of the private directory made for each started installer.
inline constexpr const char* kInstallerCopyDirPrefix = "installer-";

struct OpenedDownload {
  signin::UniqueFd file;
  std::uint64_t size = 0;
};

// The download opened for reading, never through a symbolic link at its
// name, with its size; none when it cannot be opened or is no regular file.
std::optional<OpenedDownload> open_download(const std::filesystem::path& path);

// All of the opened download's bytes; none when a read fails or the file no
// longer holds exactly the size found at the open.
std::optional<std::vector<std::uint8_t>> read_download(const OpenedDownload& download);

// Writes `bytes` into a new file named `name` inside a new directory (mode
// 0700) under `parent`. The file is created exclusively, mode 0666 before
// the mask; `executable` then sets it to 0755 (an error of that is ignored).
// The copy's path, or the errno of the failure (nothing is left behind).
std::expected<std::filesystem::path, int> write_private_copy(const std::filesystem::path& parent,
                                                             const std::filesystem::path& name,
                                                             std::span<const std::uint8_t> bytes, bool executable);

// Removes a copy that was never started, with its directory.
void discard_private_copy(const std::filesystem::path& copy);

}  // namespace vorlu::shell
