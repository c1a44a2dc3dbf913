// Reduction of the page's installer file name.
#include "src/update/installer_name.hpp"

namespace vorlu::shell {
namespace {

// Reduces a page's file name to a bare installer name and classifies it by its ending.
// reduce_installer_name cuts, filters and trims first and calls installer_kind last, so the ending
// is judged on the name that is returned. Suffixes passed to the comparison must be lower case,
// because only the name's letters are folded.
bool ends_with_ignoring_case(std::string_view text, std::string_view lower_suffix) {
  if (text.size() < lower_suffix.size()) return false;
  std::string_view tail = text.substr(text.size() - lower_suffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_suffix[i]) return false;
  }
  return true;
}

bool kept_in_name(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_';
}

}  // namespace

InstallerKind installer_kind(std::string_view name) noexcept {
  if (ends_with_ignoring_case(name, ".exe")) return InstallerKind::Exe;
  if (ends_with_ignoring_case(name, ".msi")) return InstallerKind::Msi;
  if (ends_with_ignoring_case(name, ".appimage")) return InstallerKind::AppImage;
  if (ends_with_ignoring_case(name, ".deb")) return InstallerKind::Deb;
  return InstallerKind::Other;
}

std::expected<std::string, std::string> reduce_installer_name(std::string_view filename) {
  std::size_t cut = filename.find_last_of("/\\");
  std::string_view last = cut == std::string_view::npos ? filename : filename.substr(cut + 1);
  std::string name;
  name.reserve(last.size());
  for (char c : last)
    if (kept_in_name(c)) name.push_back(c);
  std::size_t first = name.find_first_not_of('.');
  // Also catches an empty name, such as one from a path ending in a separator.
  if (first == std::string::npos) return std::unexpected(kBadInstallerNameText);
  // For "..setup.deb." first is 2 and the last other character is at 10, so 9 characters remain:
  // "setup.deb".
  name = name.substr(first, name.find_last_not_of('.') - first + 1);
  if (name.size() > kMaxInstallerNameLength) return std::unexpected(kBadInstallerNameText);
  if (installer_kind(name) == InstallerKind::Other) return std::unexpected(kUnsupportedInstallerKindText);
  return name;
}

}  // namespace vorlu::shell
