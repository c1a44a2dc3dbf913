// Window title and the Persian language test.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "src/main/title.hpp"
#include "tests/support/env_guard.hpp"

using vorlu::shell::is_persian_lang;
using vorlu::shell::kEnglishTitle;
using vorlu::shell::kPersianTitle;
using vorlu::shell::window_title;

namespace {

// Checks that the window title follows the locale variables and that a language tag is recognised
// as Persian. The title test drives window_title() through the process environment, since that
// function takes no arguments; the tag test calls is_persian_lang directly. The exact bytes of the
// Persian title are fixed in a test of their own, so the locale test can compare with the
// constants.
constexpr std::nullopt_t unset = std::nullopt;

struct TitleCase {
  const char* name;
  std::optional<std::string> lc_all, lc_messages, lang, language;
  bool persian;
};

}  // namespace

TEST(WindowTitle, PersianTitleIsTheExactBytes) {
  const unsigned char expected[] = {0xD8, 0xAF, 0xD8, 0xA7, 0xD9, 0x86, 0xD8, 0xB4, 0xE2, 0x80, 0x8C,
                                    0xD9, 0x86, 0xD8, 0xA7, 0xD9, 0x85, 0xD9, 0x87, 0xD9, 0x94};
  // The sizes must agree before the loop, which indexes the title by the length of the expected
  // bytes.
  ASSERT_EQ(kPersianTitle.size(), sizeof expected);
  for (std::size_t i = 0; i < sizeof expected; ++i) {
    // Where char is signed, a byte such as 0xD8 would be negative and never equal its unsigned
    // counterpart; hence the cast.
    EXPECT_EQ(static_cast<unsigned char>(kPersianTitle[i]), expected[i]) << "byte " << i;
  }
  EXPECT_EQ(kEnglishTitle, "Knowledge Base");
}

TEST(WindowTitle, ChosenFromTheLocaleEnvironment) {
  // The first non-blank variable of LC_ALL, LC_MESSAGES and LANG gives the locale. If it is unset,
  // C, C.UTF-8 or POSIX, LANGUAGE is not consulted; otherwise the first non-blank entry of
  // LANGUAGE overrides it. So fa_IR.UTF-8 with "en_US:fa" gives the English title, and en_US.UTF-8
  // with ":fa" the Persian one.
  const TitleCase cases[] = {
      {"only LANG fa_IR", unset, unset, "fa_IR.UTF-8", unset, true},
      {"LC_ALL C wins over LANG", "C", unset, "fa_IR.UTF-8", unset, false},
      {"empty LC_ALL passed over", "", unset, "fa_IR.UTF-8", unset, true},
      {"blank LC_ALL passed over", " \t", unset, "fa_IR.UTF-8", unset, true},
      {"LC_MESSAGES before LANG", unset, "fa_IR.UTF-8", "en_US.UTF-8", unset, true},
      {"LC_MESSAGES English before Persian LANG", unset, "en_GB", "fa_IR", unset, false},
      {"C.UTF-8 ignores LANGUAGE", unset, unset, "C.UTF-8", "fa", false},
      {"POSIX ignores LANGUAGE", unset, unset, "POSIX", "fa", false},
      {"no locale, LANGUAGE alone never counts", unset, unset, unset, "fa", false},
      {"nothing set", unset, unset, unset, unset, false},
      {"LANGUAGE first entry Persian", unset, unset, "en_US.UTF-8", "fa:en", true},
      {"LANGUAGE first entry English", unset, unset, "fa_IR.UTF-8", "en_US:fa", false},
      {"LANGUAGE empty first entry", unset, unset, "en_US.UTF-8", ":fa", true},
      {"LANGUAGE only separators falls back to locale", unset, unset, "fa_IR.UTF-8", " : : ", true},
      {"blank LANGUAGE falls back to locale", unset, unset, "fa_IR.UTF-8", "  ", true},
      {"POSIX.UTF-8 is not C, consults LANGUAGE", unset, unset, "POSIX.UTF-8", "fa", true},
      {"POSIX.UTF-8 alone is not Persian", unset, unset, "POSIX.UTF-8", unset, false},
      {"locale with blanks around is trimmed", unset, unset, "  fa_IR.UTF-8 ", unset, true},
      {"blanks around C are trimmed", " C ", unset, "fa_IR", unset, false},
      {"LANGUAGE entry trimmed", unset, unset, "en_US", " fa :en", true},
      {"non-UTF-8 LC_ALL counts as unset", "\xff\xfe", unset, "fa_IR.UTF-8", unset, true},
      {"non-UTF-8 LANGUAGE counts as unset", unset, unset, "fa_IR.UTF-8", "\xff", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vorlu::test::EnvGuard guard;
    // All four variables are put in each pass, including the unset ones, so that no case depends
    // on the locale the tests were started with.
    guard.put("LC_ALL", c.lc_all);
    guard.put("LC_MESSAGES", c.lc_messages);
    guard.put("LANG", c.lang);
    guard.put("LANGUAGE", c.language);
    EXPECT_EQ(window_title(), c.persian ? kPersianTitle : kEnglishTitle);
  }
}

TEST(IsPersianLang, Table) {
  struct Case {
    std::string tag;
    bool persian;
  };
  // After trimming, the code must be whole and end at the end of the text or at one of _ - @ and
  // the dot: "per-" counts, "farsi" and "fa ir" do not. The last literal is split so that \xff
  // does not take in the letters f and a as hex digits.
  const Case cases[] = {
      {"fa", true},        {"FA", true},          {"fa-IR", true},      {"fa@latin", true},
      {"fas", true},       {"per_IR", true},      {"pes", true},        {"prs_AF", true},
      {"  fa  ", true},    {"\tfa\n", true},      {"fa.UTF-8", true},   {"Fa_ir", true},
      {"\u3000fa", true},  {"far", false},        {"farsi", false},     {"f", false},
      {"_fa", false},      {"", false},           {"   ", false},       {"en", false},
      {"fa ir", false},    {"-fa", false},        {"per-", true},       {"PRS", true},
      {"ar_IR", false},    {"\xff" "fa", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("tag \"" + c.tag + "\"");
    EXPECT_EQ(is_persian_lang(c.tag), c.persian);
  }
}
