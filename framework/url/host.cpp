// Host parser: the domain path goes through ICU's UTS #46 processing with the
// options browsers use (nontransitional, bidi and joiner checks, no hyphen or
// DNS-length checks); pure-ASCII names are only lower-cased.
#include "framework/url/host.hpp"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/url/percent_encode.hpp"

namespace fw::url::detail {
namespace {

// Turns the host text of a URL into its serialised form, or nullopt. parse_host picks the route: a
// leading "[" goes to parse_ipv6, an opaque host is only checked and percent-encoded, and the rest
// is percent-decoded once and put through domain_to_ascii. The IPv4 test runs on that ASCII
// result, so digits that the IDNA mapping produces, such as full-width ones, are still seen as an
// address. The one thing kept between calls is the ICU instance, opened when the first non-ASCII
// domain arrives.
struct IdnaCloser {
  void operator()(UIDNA* p) const { uidna_close(p); }
};

const UIDNA* idna() {
  // A failed open is stored as null and not retried; from then on non-ASCII domains are refused
  // while ASCII ones still work.
  static const std::unique_ptr<UIDNA, IdnaCloser> instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* p = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                   UIDNA_NONTRANSITIONAL_TO_ASCII |
                                   UIDNA_NONTRANSITIONAL_TO_UNICODE,
                               &status);
    if (U_FAILURE(status)) p = nullptr;
    return std::unique_ptr<UIDNA, IdnaCloser>(p);
  }();
  return instance.get();
}

// Errors that the URL Standard's settings do not check (CheckHyphens and
// VerifyDnsLength are off).
constexpr std::uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// An ASCII domain is only lower-cased: its labels, punycode ones included,
// are not validated (the URL Standard's current rule). Anything else goes
// through UTS #46.
bool needs_idna(std::string_view domain) {
  for (char ch : domain)
    if (static_cast<unsigned char>(ch) >= 0x80) return true;
  return false;
}

// Parses one IPv4 part; nullopt is failure. Values saturate above 2^32.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] | 0x20) == 'x') {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  // Nothing left after the prefix counts as zero, so "0" and "0x" both give 0.
  if (s.empty()) return 0;
  std::uint64_t v = 0;
  for (char ch : s) {
    int d;
    if (radix == 16) {
      if (!is_ascii_hex(ch)) return std::nullopt;
      d = hex_value(ch);
    } else {
      if (!is_ascii_digit(ch)) return std::nullopt;
      d = ch - '0';
      if (d >= radix) return std::nullopt;
    }
    v = v * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
    // The cap keeps the next multiplication within 64 bits however many digits follow. 2^40 is
    // still above every limit in parse_ipv4, so an oversized number is refused there instead of
    // wrapping to a small one.
    if (v > (std::uint64_t{1} << 40)) v = std::uint64_t{1} << 40;
  }
  return v;
}

bool ends_in_a_number(std::string_view s) {
  // Take the last label, ignoring one trailing dot.
  if (!s.empty() && s.back() == '.') {
    s.remove_suffix(1);
    if (s.empty()) return false;
  }
  const auto dot = s.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? s : s.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char ch : last) all_digits = all_digits && is_ascii_digit(ch);
  if (all_digits) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view s) {
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  if (!s.empty() && s.back() == '.') s.remove_suffix(1);
  std::size_t start = 0;
  while (true) {
    const auto dot = s.find('.', start);
    const auto part = s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
    if (count == 4) return std::nullopt;
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers[count++] = *n;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i)
    if (numbers[i] > 255) return std::nullopt;
  // The last part fills all bytes the earlier parts leave over. For "1.256" count is 2, the limit
  // is 2^24, and 256 + (1 << 24) prints as 1.0.1.0.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - count));
  if (numbers[count - 1] >= limit) return std::nullopt;
  std::uint64_t ipv4 = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  std::string out;
  out.reserve(15);
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((ipv4 >> (8 * i)) & 0xFF);
    if (i) out.push_back('.');
  }
  return out;
}

std::optional<std::string> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> address{};
  int piece_index = 0;
  // Index just behind the one zero piece that "::" takes up at once, or -1 while no "::" was seen.
  // The pieces from here on are moved to the end after the loop.
  int compress = -1;
  std::size_t p = 0;
  const std::size_t n = in.size();
  auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(in[i]) : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece_index;
  }
  while (at(p) != -1) {
    if (piece_index == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece_index;
      continue;
    }
    int value = 0, length = 0;
    while (length < 4 && is_ascii_hex(at(p))) {
      value = value * 16 + hex_value(at(p));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits were read as hex but belong to a dotted IPv4 tail, so go back and read them
      // again as decimal. The tail fills two pieces, hence the limit of 6 on the index.
      p -= static_cast<std::size_t>(length);
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4)
            ++p;
          else
            return std::nullopt;
        }
        if (!is_ascii_digit(at(p))) return std::nullopt;
        while (is_ascii_digit(at(p))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1)
            ipv4_piece = number;
          else if (ipv4_piece == 0)
            return std::nullopt;
          else
            ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      // Leaves the outer loop, because the tail has already stored its pieces and must skip the
      // store below.
      break;
    } else if (at(p) == ':') {
      ++p;
      // A single colon must be followed by something, so "1:" fails; in "1::" the second colon is
      // left for the next round, which records the compression.
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece_index++] = static_cast<std::uint16_t>(value);
  }
  if (compress != -1) {
    // Moves the pieces after "::" to the end, last one first, leaving zeros in the gap. For "::1"
    // compress is 1 and piece_index 2, so one swap exchanges address[1] with address[7].
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  // Serialise, compressing the first longest run of two or more zero pieces.
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j;
  }
  std::string out = "[";
  static constexpr char hex[] = "0123456789abcdef";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (best == i) {
      // Behind an earlier piece one colon is already written, so a single one completes the "::";
      // at the start both are needed.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    const std::uint16_t v = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const int d = (v >> shift) & 15;
      // Leading zeros are dropped, but the last digit is always written: 0x0db8 gives "db8" and 0
      // gives "0".
      if (d || started || shift == 0) {
        out.push_back(hex[d]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

std::optional<std::string> parse_opaque_host(std::string_view in) {
  for (char ch : in)
    if (is_forbidden_host_code_point(static_cast<unsigned char>(ch))) return std::nullopt;
  std::string out;
  out.reserve(in.size());
  // Existing "%" signs stay as they are, since this set does not hold them; control and non-ASCII
  // bytes are encoded, and letter case is kept.
  append_encoded(out, in, EncodeSet::C0Control);
  return out;
}

}  // namespace

bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::string result;
  if (!needs_idna(domain)) {
    result.assign(domain);
    for (char& ch : result) ch = ascii_lower(ch);
  } else {
    const UIDNA* p = idna();
    if (!p || domain.size() > 0x7FFFFFFF) return std::nullopt;
    result.resize(domain.size() * 4 + 64);
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = uidna_nameToASCII_UTF8(p, domain.data(), static_cast<int32_t>(domain.size()),
                                         result.data(), static_cast<int32_t>(result.size()),
                                         &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // ICU calls return at once when status already holds a failure, so it must be cleared before
      // the retry. On overflow len is the full length needed; a buffer of exactly that size leaves
      // no room for a terminating NUL, which is a warning and not a failure.
      status = U_ZERO_ERROR;
      info = UIDNA_INFO_INITIALIZER;
      result.resize(static_cast<std::size_t>(len));
      len = uidna_nameToASCII_UTF8(p, domain.data(), static_cast<int32_t>(domain.size()),
                                   result.data(), static_cast<int32_t>(result.size()), &info,
                                   &status);
    }
    if (U_FAILURE(status)) return std::nullopt;
    if ((info.errors & ~kIgnoredIdnaErrors) != 0) return std::nullopt;
    result.resize(static_cast<std::size_t>(len));
  }
  // Empty labels are among the ignored errors, so an input made only of characters that the
  // mapping removes, such as a soft hyphen, is stopped here.
  if (result.empty()) return std::nullopt;
  // Checked after decoding and mapping, so that a delimiter cannot enter in disguise: "a%2Fb"
  // arrives as "a/b" and fails. "%" is refused too, so "%2541", decoded once to "%41", fails as
  // well.
  for (char ch : result)
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(ch))) return std::nullopt;
  return result;
}

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  // Must come before the domain steps: an opaque host gets no lower-casing, IDNA or IPv4 reading,
  // and may be empty, whereas an empty domain fails.
  if (is_opaque) return parse_opaque_host(input);
  std::optional<std::string> ascii;
  if (input.find('%') == std::string_view::npos) {
    ascii = domain_to_ascii(input);
  } else {
    ascii = domain_to_ascii(percent_decode(input));
  }
  if (!ascii) return std::nullopt;
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace fw::url::detail
