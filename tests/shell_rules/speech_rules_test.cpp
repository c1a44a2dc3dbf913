// Rate values, language parts, the 400-scalar cut and the blank test.
#include <gtest/gtest.h>

#include <string>

#include "src/speech/speech_text.hpp"

namespace vorlu::shell {
namespace {

// Checks the text rules applied around speaking: a numeric rate becomes a whole percentage written
// as text, a language tag is reduced to its first part, long text is cut, and blank text is
// recognised. Each rule is called directly with plain values, so no speech engine takes part. The
// cut and the blank test work on Unicode characters encoded as UTF-8, and their rows are chosen to
// fail if bytes were counted or compared instead.
TEST(SpeechRules, RateValues) {
  struct Case {
    double rate;
    std::string value;
  };
  // The value is the distance from normal speed in percent: 1.125 gives 12.5, which rounds away
  // from zero to 13, and 0.875 gives -13 likewise. Results stay within -90 and 100, also for
  // 1e300, which is beyond the range of a 32-bit float.
  const Case cases[] = {
      {1.0, "0"},    {0.5, "-50"},  {1.5, "50"},   {1.125, "13"}, {0.875, "-13"}, {0.1, "-90"},
      {0.05, "-90"}, {0.0, "-90"},  {-3.0, "-90"}, {2.0, "100"},  {2.5, "100"},   {7.0, "100"},
      {3.0, "100"},  {1.004, "0"},  {0.995, "0"}, {1e300, "100"}, {-1e300, "-90"}, {1.2, "20"},
  };
  // 0.995 shows the 32-bit arithmetic: as a float it is just above 0.995,
  // so y is -0.4999995 and rounds to 0 (in double it would give -1).
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate);
    EXPECT_EQ(speech_rate_value(speech_rate_from_number(c.rate)), c.value);
  }
}

TEST(SpeechRules, LanguagePart) {
  struct Case {
    std::string lang, part;
  };
  // The part ends at the first dash or underscore, whichever comes first; a tag that starts with
  // one gives an empty part.
  const Case cases[] = {{"fa-IR", "fa"}, {"pt_BR", "pt"}, {"de", "de"}, {"", ""},
                        {"-x", ""},      {"zh_Hant-TW", "zh"}, {"en-US_x", "en"}};
  for (const auto& c : cases) {
    SCOPED_TRACE("lang: [" + c.lang + "]");
    EXPECT_EQ(language_part(c.lang), c.part);
  }
}

// n counts units, not bytes: 401 times a four-byte character is 1604 bytes.
std::string repeat(std::string_view unit, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += unit;
  return s;
}

TEST(SpeechRules, CutCountsScalarValues) {
  struct Case {
    std::string name, text, expected;
  };
  const std::string astral = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
  // 400 astral characters are 1600 bytes and 800 UTF-16 units, yet stay whole. In the mixed row
  // 399 letters and one astral character make 400, so only the "b" goes.
  const Case cases[] = {
      {"401 ascii", repeat("a", 401), repeat("a", 400)},
      {"400 ascii", repeat("a", 400), repeat("a", 400)},
      {"short", "hello", "hello"},
      {"empty", "", ""},
      {"400 astral kept", repeat(astral, 400), repeat(astral, 400)},
      {"401 astral", repeat(astral, 401), repeat(astral, 400)},
      {"persian", repeat("\xD8\xB3", 450), repeat("\xD8\xB3", 400)},
      {"mixed", repeat("a", 399) + astral + "b", repeat("a", 399) + astral},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cut_to_scalars(c.text, kMaxSpokenScalars), c.expected);
  }
}

TEST(SpeechRules, BlankMeansUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string name, text;
    bool blank;
  };
  // Empty text counts as blank. Bytes that are not valid UTF-8 count as content, even where they
  // resemble a space.
  const Case cases[] = {
      {"empty", "", true},
      {"blanks and line feeds", " \n \n\t\r\v\f ", true},
      {"no-break space", "\xC2\xA0", true},
      {"ideographic space", "\xE3\x80\x80", true},
      {"line separator", "\xE2\x80\xA8", true},
      {"next line", "\xC2\x85", true},
      {"narrow no-break", "\xE2\x80\xAF", true},
      {"zero width space is not white space", "\xE2\x80\x8B", false},
      {"word", "  hi  ", false},
      {"dash", "-", false},
      {"overlong space is not UTF-8", "\xC0\xA0", false},
      {"truncated ideographic space", "\xE3\x80", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_blank_text(c.text), c.blank);
  }
}

}  // namespace
}  // namespace vorlu::shell
