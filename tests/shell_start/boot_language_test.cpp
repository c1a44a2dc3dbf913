// The boot language rule.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "src/main/boot_language.hpp"
#include "tests/support/env_guard.hpp"

using vorlu::shell::boot_language;
using vorlu::shell::boot_language_of;

// Checks how a two-byte language code is drawn from the locale variables. boot_language reads the
// environment, while boot_language_of judges a single value and can be tested without it. LC_ALL,
// LC_MESSAGES and LANG are tried in that order, and a value that gives no code lets the next one
// decide.
TEST(BootLanguage, FromTheLocaleVariables) {
  constexpr std::nullopt_t unset = std::nullopt;
  struct Case {
    const char* name;
    std::optional<std::string> lc_all, lc_messages, lang, language;
    std::string expected;
  };
  // A value is cut at the first "_", ".", "@" or "-" and lower-cased, and must then be exactly two
  // bytes. "C.UTF-8" leaves "c", so LANG decides; "ckb" is three bytes and gives nothing. Length
  // is taken after lower-casing: two Kelvin signs are six bytes but become "kk".
  const Case cases[] = {
      {"LANG fa_IR", unset, unset, "fa_IR.UTF-8", unset, "fa"},
      {"LC_ALL C.UTF-8 is one byte, LANG decides", "C.UTF-8", unset, "de_DE.UTF-8", unset, "de"},
      {"upper-case LANG", unset, unset, "EN", unset, "en"},
      {"empty LC_ALL passed over", "", unset, "en_US", unset, "en"},
      {"three-letter code", unset, unset, "ckb_IQ.UTF-8", unset, ""},
      {"leading blank makes three bytes", unset, unset, " fa_IR", unset, ""},
      {"LANGUAGE is not consulted", unset, unset, unset, "fa", ""},
      {"nothing set", unset, unset, unset, unset, ""},
      {"LC_ALL first", "ru_RU", "de_DE", "fr_FR", unset, "ru"},
      {"LC_MESSAGES second", unset, "de_DE", "fr_FR", unset, "de"},
      {"separator dot", unset, unset, "pt.UTF-8", unset, "pt"},
      {"separator at", unset, unset, "sr@latin", unset, "sr"},
      {"separator dash", unset, unset, "zh-Hant", unset, "zh"},
      {"POSIX is five bytes", "POSIX", unset, "it_IT", unset, "it"},
      {"non-UTF-8 LC_ALL skipped", "\xff\xfe", unset, "nl_NL", unset, "nl"},
      {"non-ASCII lower-cased by Unicode rules", unset, unset, "\xC3\x84_X", unset, "\xC3\xA4"},
      {"Kelvin signs lower-case to two ASCII letters", unset, unset, "\xE2\x84\xAA\xE2\x84\xAA", unset, "kk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vorlu::test::EnvGuard guard;
    // Each row states all four variables, so its result does not hang on the locale of the
    // machine.
    guard.put("LC_ALL", c.lc_all);
    guard.put("LC_MESSAGES", c.lc_messages);
    guard.put("LANG", c.lang);
    guard.put("LANGUAGE", c.language);
    EXPECT_EQ(boot_language(), c.expected);
  }
}

TEST(BootLanguage, DottedCapitalIGrowsUnderFullLowerCaseMapping) {
  // U+0130 is two bytes; its full lower-case mapping is three, so no code.
  EXPECT_EQ(boot_language_of("\xC4\xB0"), "");
  // The cut at the underscore leaves the same two bytes as above, so the region changes nothing.
  EXPECT_EQ(boot_language_of("\xC4\xB0_TR"), "");
}
