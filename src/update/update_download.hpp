// The three steps of a self-update below the page-command layer: begin a
// download, append a chunk, check and start the installer.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "src/update/progress.hpp"
#include "src/update/update_slot.hpp"

namespace vorlu::shell {

inline constexpr const char* kNoDownloadText = "no download in progress";
inline constexpr const char* kIncompleteDownloadText = "incomplete download";
inline constexpr const char* kSizeMismatchText = "size mismatch";
inline constexpr const char* kInstallerStartFailedPrefix = "Failed to start installer: ";

// Creates the empty download file and puts a new download into the slot.
// The reply text: the file's path.
std::expected<std::string, std::string> begin_download(UpdateSlot& slot, std::string_view filename,
                                                       std::uint64_t total);

// Decodes `data` and appends it; the progress to report after the append.
std::expected<UpdateProgress, std::string> append_chunk(UpdateSlot& slot, std::string_view data);

// Checks completeness, size and signature, then starts the file by its kind
// and lets go of the child. The reply text: the started file's path.
std::expected<std::string, std::string> check_and_start_installer(UpdateSlot& slot, std::string_view public_key);

}  // namespace vorlu::shell
