// Quoting of prelude values and the two prelude forms.
#include <gtest/gtest.h>

#include <string>

#include "src/scripts/init_script.hpp"

using vorlu::shell::main_window_init_script;
using vorlu::shell::page_script_text;
using vorlu::shell::panel_window_init_script;
using vorlu::shell::quote_prelude_value;

// Pins down the text that goes ahead of the page script. The table checks the quoting of a single
// value; the form tests then check the assignments built from such values, with the page script
// after them; the last test looks into that script itself. The quoting and form tests compare
// whole strings, so a changed space, order or line end fails too.
TEST(PreludeQuoting, Table) {
  struct Case {
    const char* name;
    std::string value;
    std::string quoted;
  };
  const Case cases[] = {
      {"plain address", "https://kb.vorlu.test/app/kb?standalone=1&sv=1.1.0.11",
       "\"https://kb.vorlu.test/app/kb?standalone=1&sv=1.1.0.11\""},
      {"empty", "", "\"\""},
      {"language code", "fa", "\"fa\""},
      {"double quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"single quote stays", "it's", "\"it's\""},
      {"tab, CR, LF", "a\tb\rc\nd", "\"a\\tb\\rc\\nd\""},
      {"NUL", std::string("a\0b", 3), "\"a\\0b\""},
      {"NUL at the end", std::string("a\0", 2), "\"a\\0\""},
      {"NUL before a digit is not an octal escape", std::string("\0" "1", 2), "\"\\u{0}1\""},
      {"other control characters", "\x01\x1f\x7f", "\"\\u{1}\\u{1f}\\u{7f}\""},
      {"C1 control", "\xC2\x85", "\"\\u{85}\""},
      {"line and paragraph separators", "\xE2\x80\xA8\xE2\x80\xA9", "\"\\u{2028}\\u{2029}\""},
      {"no-break space", "\xC2\xA0", "\"\\u{a0}\""},
      {"zero-width non-joiner", "\xE2\x80\x8C", "\"\\u{200c}\""},
      {"combining mark", "e\xCC\x81", "\"e\\u{301}\""},
      {"printable non-ASCII stays", "\xD8\xAF\xD8\xA7 \xC3\xA9", "\"\xD8\xAF\xD8\xA7 \xC3\xA9\""},
      {"emoji stays", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"private use", "\xEE\x80\x80", "\"\\u{e000}\""},
      {"malformed byte", "a\xFFz", "\"a\\u{fffd}z\""},
      {"script end tag is harmless inside a script", "</script>", "\"</script>\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quote_prelude_value(c.value), c.quoted);
  }
}

TEST(PreludeForms, MainWindowCarriesAddressAndLanguageThenTheScript) {
  const std::string script(page_script_text());
  // An empty script would let the comparisons below pass with nothing after the assignments.
  ASSERT_FALSE(script.empty());
  EXPECT_EQ(main_window_init_script("https://kb.vorlu.test/app/kb", "fa"),
            "window.__VL_PANEL_URL=\"https://kb.vorlu.test/app/kb\";\n"
            "window.__VL_BOOT_LANG=\"fa\";\n" +
                script);
  // The quote inside the address is escaped, and an empty language still gets its own line.
  EXPECT_EQ(main_window_init_script("x\"y", ""),
            "window.__VL_PANEL_URL=\"x\\\"y\";\nwindow.__VL_BOOT_LANG=\"\";\n" + script);
}

TEST(PreludeForms, PanelWindowCarriesTheAddressOnly) {
  const std::string script(page_script_text());
  EXPECT_EQ(panel_window_init_script("https://kb.vorlu.test/app/kb?standalone=1&sv=1.1.0.11"),
            "window.__VL_PANEL_URL=\"https://kb.vorlu.test/app/kb?standalone=1&sv=1.1.0.11\";\n" + script);
}

TEST(PageScriptText, HasThePlatformDomainWrittenIn) {
  const std::string_view script = page_script_text();
  EXPECT_NE(script.find("var PLATFORM_DOMAIN = \"vorlu.test\";"), std::string_view::npos);
  // The placeholder must be gone from the whole script, not just from the declaration above.
  EXPECT_EQ(script.find("@VORLU_PLATFORM_DOMAIN@"), std::string_view::npos);
}
