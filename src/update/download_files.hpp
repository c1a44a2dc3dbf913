// The download directory and file. The directory "vorlu-update" under the
// system temporary directory is private to the user (0700); one that is a
// symbolic link or belongs to another user is refused, and the file itself
// is never reached through a symbolic link at its name.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace vorlu::shell {

inline constexpr const char* kDownloadDirName = "vorlu-update";
inline constexpr const char* kDownloadDirForeignText = "download directory belongs to another user";
inline constexpr const char* kDownloadDirLinkText = "download directory is a symbolic link";

// TMPDIR when set and not empty, else /tmp; then "vorlu-update".
std::filesystem::path download_dir_path();

// Creates (with missing parents) or checks the directory and sets it to 0700;
// errors are page texts (the system error text where the system failed).
std::expected<std::filesystem::path, std::string> ensure_download_dir();

// Creates or empties `name` inside the directory (mode 0666 before the
// mask), closes it again, and gives its full path.
std::expected<std::filesystem::path, std::string> create_download_file(const std::filesystem::path& dir,
                                                                       std::string_view name);

// Appends all of `bytes` to an existing file; the errno on failure.
std::expected<void, int> append_to_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The path as text for a reply: bytes that are not UTF-8 become U+FFFD.
std::string path_reply_text(const std::filesystem::path& path);

}  // namespace vorlu::shell
