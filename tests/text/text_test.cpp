// The byte-level UTF-8 helpers that the sign-in library and the shell share:
// decoding one sequence, the White_Space table and lossy repair.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "shared-signin/src/text.hpp"

namespace {

using vorlu::signin::decode_utf8;
using vorlu::signin::is_unicode_white_space;
using vorlu::signin::lossy_utf8;

// Checks three UTF-8 helpers against tables of inputs and expected results, without any shared
// state. A malformed or cut-off sequence has to decode to length 0, and the repair has to put one
// replacement character in place of each such byte. The white space test takes its samples largely
// from the edges of the ranges.
TEST(Text, DecodesOnlyWellFormedSequences) {
  struct Case {
    std::string name, bytes;
    char32_t value;
    std::size_t length;
  };
  // E2 82 AC carries the bits 0x2, 0x02 and 0x2C, so its value is 0x2000 + 0x80 + 0x2C = 0x20AC.
  const Case cases[] = {
      {"empty", "", 0, 0},
      {"ascii, rest ignored", "ab", U'a', 1},
      {"nul", std::string(1, '\0'), 0, 1},
      {"two bytes", "\xC3\xA9x", 0xE9, 2},
      {"three bytes", "\xE2\x82\xAC", 0x20AC, 3},
      {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
      {"last scalar", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
      {"overlong slash", "\xC0\xAF", 0, 0},
      {"overlong three-byte", "\xE0\x80\xAF", 0, 0},
      {"overlong four-byte", "\xF0\x80\x80\xAF", 0, 0},
      {"surrogate", "\xED\xA0\x80", 0, 0},
      {"lone continuation byte", "\x80", 0, 0},
      {"truncated", "\xE2\x82", 0, 0},
      {"continuation missing", "\xE2\x82x", 0, 0},
      {"five-byte lead", "\xF8\x88\x80\x80\x80", 0, 0},
      {"byte FF", "\xFF", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto d = decode_utf8(c.bytes);
    EXPECT_EQ(d.length, c.length);
    // Length 0 means that nothing was decoded, for empty input as for malformed input, so the
    // value is compared only for the other cases.
    if (c.length != 0) {
      EXPECT_EQ(static_cast<std::uint32_t>(d.value), static_cast<std::uint32_t>(c.value));
    }
  }
}

TEST(Text, WhiteSpaceIsTheUnicodeProperty) {
  const char32_t white[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000,
                            0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  // Many of these are direct neighbours of accepted values, such as 0x200B after 0x200A, so a
  // range that reaches one too far fails here.
  const char32_t other[] = {0x00, 0x08, 0x0E, 0x1F, 0x21, 0x84, 0x86, 0x180E, 0x1FFF,
                            0x200B, 0x200C, 0x2060, 0xFEFF, 0x3001};
  for (char32_t c : white) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c));
    EXPECT_TRUE(is_unicode_white_space(c));
  }
  for (char32_t c : other) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c));
    EXPECT_FALSE(is_unicode_white_space(c));
  }
}

TEST(Text, LossyRepairReplacesEachBadByte) {
  // U+FFFD, the replacement character, in UTF-8.
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string name, in, out;
  };
  // The literal "a\xFF" "b" is split because a hex escape would otherwise swallow the b as one
  // more digit.
  const Case cases[] = {
      {"empty", "", ""},
      {"well-formed kept as is", "caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"nul kept", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"stray byte", "a\xFF" "b", "a" + r + "b"},
      {"overlong: one per byte", "\xC0\xAF", r + r},
      {"surrogate: one per byte", "\xED\xA0\x80", r + r + r},
      {"truncated at the end", "x\xE2\x82", "x" + r + r},
      {"truncated before ascii", "\xE2\x82x", r + r + "x"},
      {"replacement character itself kept", r, r},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lossy_utf8(c.in), c.out);
  }
}

}  // namespace
