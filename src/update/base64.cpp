// Lenient base64 decoding with a 256-entry table.
#include "src/update/base64.hpp"

#include <array>

namespace vorlu::shell {
namespace {

// Decodes base64 in one pass through a table built at compile time. Each entry is either a 6-bit
// value below 64 or one of three markers above that range, so the single test `v < 64` separates
// data from markers, and a character that has no entry fails the whole decode.
constexpr std::uint8_t kSkip = 0xFE, kEnd = 0xFD, kBad = 0xFF;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kBad;
  for (int i = 0; i < 26; ++i) t['A' + i] = static_cast<std::uint8_t>(i);
  for (int i = 0; i < 26; ++i) t['a' + i] = static_cast<std::uint8_t>(26 + i);
  for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<std::uint8_t>(52 + i);
  t['+'] = 62;
  t['/'] = 63;
  t['\t'] = t['\n'] = t['\r'] = t[' '] = kSkip;
  t['='] = kEnd;
  return t;
}

constexpr auto kTable = make_table();

}  // namespace

std::expected<std::vector<std::uint8_t>, BadBase64> decode_lenient_base64(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3 + text.size() % 4 + 3);
  std::uint32_t bits = 0;
  int pending = 0;
  for (char ch : text) {
    std::uint8_t v = kTable[static_cast<unsigned char>(ch)];
    if (v < 64) {
      bits = (bits << 6) | v;
      pending += 6;
      if (pending >= 8) {
        pending -= 8;
        out.push_back(static_cast<std::uint8_t>(bits >> pending));
        // Keeps just the bits not yet emitted. For "TQ", 19 and 16 give 1232 in 12 bits: 1232 >> 4
        // emits 77, and 4 bits wait.
        bits &= (1u << pending) - 1;
      }
    } else if (v == kSkip) {
      continue;
    } else if (v == kEnd) {
      break;
    } else {
      return std::unexpected(BadBase64{});
    }
  }
  return out;
}

}  // namespace vorlu::shell
