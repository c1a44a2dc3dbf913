// Percent-encode sets as 128-bit tables, one per set, built at compile time.
#include "framework/url/percent_encode.hpp"

#include <array>

namespace fw::url::detail {
namespace {

using Table = std::array<bool, 128>;

// Every set starts from the C0 controls and DEL, and each case adds its own printable characters.
// A set therefore differs from C0Control only by the string passed to add.
constexpr Table make_table(EncodeSet set) {
  Table t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  t[0x7F] = true;
  auto add = [&t](std::string_view chars) {
    for (char ch : chars) t[static_cast<unsigned char>(ch)] = true;
  };
  switch (set) {
    case EncodeSet::C0Control:
      break;
    case EncodeSet::Fragment:
      add(" \"<>`");
      break;
    case EncodeSet::Query:
      add(" \"#<>");
      break;
    case EncodeSet::SpecialQuery:
      add(" \"#<>'");
      break;
    case EncodeSet::Path:
      add(" \"#<>?^`{}");
      break;
    case EncodeSet::Userinfo:
      add(" \"#<>?^`{}/:;=@[\\]|");
      break;
    case EncodeSet::Component:
      add(" \"#<>?^`{}/:;=@[\\]|$%&+,");
      break;
    case EncodeSet::FormUrlencoded:
      add(" \"#<>?^`{}/:;=@[\\]|$%&+,!'()~");
      break;
  }
  return t;
}

// Indexed by the numeric value of EncodeSet, so the order here must match the enum; a new set
// needs an entry at the same position and a larger array size.
constexpr std::array<Table, 8> kTables = {
    make_table(EncodeSet::C0Control), make_table(EncodeSet::Fragment),
    make_table(EncodeSet::Query),     make_table(EncodeSet::SpecialQuery),
    make_table(EncodeSet::Path),      make_table(EncodeSet::Userinfo),
    make_table(EncodeSet::Component), make_table(EncodeSet::FormUrlencoded),
};

}  // namespace

bool in_encode_set(unsigned char c, EncodeSet set) {
  // The range test must come first, as the table has only 128 entries and a byte of 0x80 or more
  // would index past its end.
  return c >= 0x80 || kTables[static_cast<std::size_t>(set)][c];
}

void append_encoded(std::string& out, std::string_view in, EncodeSet set) {
  for (char ch : in) append_encoded(out, static_cast<unsigned char>(ch), set);
}

std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // A "%" without two hex digits behind it is copied unchanged, so "%4" and "%zz" survive. The
    // result is raw bytes and need not be valid UTF-8.
    if (in[i] == '%' && i + 2 < in.size() && is_ascii_hex(in[i + 1]) && is_ascii_hex(in[i + 2])) {
      out.push_back(static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2])));
      i += 2;
    } else {
      out.push_back(in[i]);
    }
  }
  return out;
}

}  // namespace fw::url::detail
