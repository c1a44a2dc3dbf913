// Building the hand-off address from a ticket and the start address.
#include "shared-signin/src/url/handoff_url.hpp"

#include "shared-signin/src/text.hpp"

namespace vorlu::signin {

std::string sanitize_next_path(std::string_view input) {
  std::string_view s = trim_unicode_space(input);
  if (auto scheme_end = s.find("://"); scheme_end != std::string_view::npos) {
    s.remove_prefix(scheme_end + 3);
  }
  auto start = s.find_first_of("/?#");
  if (start == std::string_view::npos) return "/";
  s.remove_prefix(start);
  std::string out;
  if (s.front() != '/') out += '/';
  out += s;
  // Two leading slashes would name another host.
  std::size_t drop = 0;
  while (out.size() - drop > 1 && out[drop] == '/' && out[drop + 1] == '/') ++drop;
  out.erase(0, drop);
  return out.empty() ? std::string("/") : out;
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace vorlu::signin
