// Installer file names: the page's file name reduced to a safe last path
// component, and the kind its ending names.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vorlu::shell {

inline constexpr const char* kBadInstallerNameText = "bad installer name";
inline constexpr const char* kUnsupportedInstallerKindText = "unsupported installer kind";
inline constexpr std::size_t kMaxInstallerNameLength = 128;

enum class InstallerKind { Exe, Msi, AppImage, Deb, Other };

// By the name's ending, compared without regard to ASCII letter case.
InstallerKind installer_kind(std::string_view name) noexcept;

// Last component after '/' or '\', only A-Z a-z 0-9 . - _ kept, dots removed
// at both ends, 1 to 128 characters, an accepted ending. Fails with
// "bad installer name" or "unsupported installer kind".
std::expected<std::string, std::string> reduce_installer_name(std::string_view filename);

}  // namespace vorlu::shell
