// Percent-encode sets and percent-decoding of the URL Standard, shared by the
// parser, the host parser and the URL pattern canonicalisers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fw::url::detail {

enum class EncodeSet : std::uint8_t {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
  FormUrlencoded,
};

// True when byte `c` (a code point below 0x80, or any UTF-8 byte) is in the set.
bool in_encode_set(unsigned char c, EncodeSet set);

// Appends `c` to `out`, percent-encoded when it is in the set.
inline void append_encoded(std::string& out, unsigned char c, EncodeSet set) {
  if (in_encode_set(c, set)) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 15]);
  } else {
    out.push_back(static_cast<char>(c));
  }
}

// UTF-8 percent-encodes every byte of `in` (already UTF-8) into `out`.
void append_encoded(std::string& out, std::string_view in, EncodeSet set);

std::string percent_decode(std::string_view in);

inline bool is_ascii_alpha(int c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_hex(int c) {
  return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }
inline int hex_value(int c) {
  if (is_ascii_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

}  // namespace fw::url::detail
