// Semantic Versioning 2.0.0 parsing: MAJOR.MINOR.PATCH, then optional
// pre-release identifiers after "-" and build metadata after "+". Strict:
// nothing is trimmed and any text left over is an error.
#include <charconv>
#include <string>

#include "framework/app/context.hpp"

namespace fw {

namespace {

constexpr const char* kEmptyNumber = "expected a number";
constexpr const char* kLeadingZero = "a number must not have leading zeros";
constexpr const char* kTooLarge = "a number is too large";
constexpr const char* kExpectedDot = "expected \".\" between the numbers";
constexpr const char* kEmptyIdentifier = "empty identifier";
constexpr const char* kBadCharacter = "an identifier may hold only ASCII letters, digits and \"-\"";
constexpr const char* kLeftOver = "unexpected text after the version";

std::string error(std::string_view text, const char* what) {
  return "invalid semantic version \"" + std::string(text) + "\": " + what;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A numeric identifier at the front of `rest`, consumed.
std::expected<std::uint64_t, const char*> take_number(std::string_view& rest) {
  std::size_t n = 0;
  while (n < rest.size() && is_digit(rest[n])) ++n;
  if (n == 0) return std::unexpected(kEmptyNumber);
  if (n > 1 && rest[0] == '0') return std::unexpected(kLeadingZero);
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + n, value);
  if (ec != std::errc{} || end != rest.data() + n) return std::unexpected(kTooLarge);
  rest.remove_prefix(n);
  return value;
}

// Dot-separated identifiers up to `stop` (or the end), consumed.
std::expected<std::vector<std::string>, const char*> take_identifiers(std::string_view& rest,
                                                                      char stop, bool numeric_rule) {
  std::vector<std::string> out;
  for (;;) {
    std::size_t n = 0;
    while (n < rest.size() && rest[n] != '.' && rest[n] != stop) {
      if (!is_identifier_char(rest[n])) return std::unexpected(kBadCharacter);
      ++n;
    }
    if (n == 0) return std::unexpected(kEmptyIdentifier);
    std::string_view id = rest.substr(0, n);
    if (numeric_rule && n > 1 && id[0] == '0') {
      bool all_digits = true;
      for (char c : id) all_digits = all_digits && is_digit(c);
      if (all_digits) return std::unexpected(kLeadingZero);
    }
    out.emplace_back(id);
    rest.remove_prefix(n);
    if (rest.empty() || rest[0] != '.') return out;
    rest.remove_prefix(1);
  }
}

}  // namespace

std::expected<SemVer, std::string> SemVer::parse(std::string_view text) {
  SemVer v;
  std::string_view rest = text;
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (rest.empty() || rest[0] != '.') return std::unexpected(error(text, kExpectedDot));
      rest.remove_prefix(1);
    }
    auto n = take_number(rest);
    if (!n) return std::unexpected(error(text, n.error()));
    *parts[i] = *n;
  }
  if (!rest.empty() && rest[0] == '-') {
    rest.remove_prefix(1);
    auto ids = take_identifiers(rest, '+', true);
    if (!ids) return std::unexpected(error(text, ids.error()));
    v.pre_release = std::move(*ids);
  }
  if (!rest.empty() && rest[0] == '+') {
    rest.remove_prefix(1);
    auto ids = take_identifiers(rest, '\0', false);
    if (!ids) return std::unexpected(error(text, ids.error()));
    v.build = std::move(*ids);
  }
  if (!rest.empty()) return std::unexpected(error(text, kLeftOver));
  return v;
}

}  // namespace fw
