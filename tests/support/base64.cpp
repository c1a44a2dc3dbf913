// Standard base64 encoding, three bytes to four characters.
#include "tests/support/base64.hpp"

#include <cstddef>
#include <cstdint>

namespace vorlu::test {

// Packs each group of up to three bytes into a 24-bit number and emits four characters from it,
// with "=" where the group ran short: "M" becomes "TQ==". Empty input gives an empty string, and
// output length is a multiple of four.
std::string base64(std::string_view bytes) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t g = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) g |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) g |= static_cast<std::uint8_t>(bytes[i + 2]);
    out += a[(g >> 18) & 63];
    out += a[(g >> 12) & 63];
    out += i + 1 < bytes.size() ? a[(g >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? a[g & 63] : '=';
  }
  return out;
}

}  // namespace vorlu::test
