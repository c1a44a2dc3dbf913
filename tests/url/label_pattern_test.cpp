// Window-label wildcard patterns: whole-label, case-sensitive shell globbing.
#include <gtest/gtest.h>

#include "framework/url/label_pattern.hpp"

namespace {

struct LabelCase {
  const char* pattern;
  const char* label;
  bool matches;
};

// Escapes: a backslash makes the next character literal, inside and outside
// brackets; "[!...]" and "[^...]" negate a set; a "]" first in a set and a
// "-" first or last in it stand for themselves.
constexpr LabelCase kCases[] = {
    {"private-*", "private-", true},
    {"private-*", "private-window-2", true},
    {"private-*", "private", false},
    {"private-*", "Private-x", false},
    {"private-*", "xprivate-", false},
    {"main", "main", true},
    {"main", "Main", false},
    {"main", "MAIN", false},
    {"main", "main2", false},
    {"main", "main ", false},
    {"main", "mai", false},
    {"main", "", false},
    {"vorlu-battle-*", "vorlu-battle-x", true},
    {"vorlu-battle-*", "vorlu-battle-", true},
    {"vorlu-battle-*", "vorlu-battle", false},
    {"vorlu-battle-*", "vorlu-game", false},
    {"*", "", true},
    {"*", "anything at all", true},
    {"a*b*c", "abc", true},
    {"a*b*c", "aXXbYYc", true},
    {"a*b*c", "aXXbYYcd", false},
    {"a*b*c", "acb", false},
    {"*-*-*", "a-b", false},
    {"*-*-*", "--", true},
    {"win-?", "win-1", true},
    {"win-?", "win-", false},
    {"win-?", "win-12", false},
    {"??", "ab", true},
    {"??", "a", false},
    {"win-[abc]", "win-b", true},
    {"win-[abc]", "win-d", false},
    {"win-[abc]", "win-B", false},
    {"win-[0-9]", "win-7", true},
    {"win-[0-9]", "win-x", false},
    {"win-[0-9]", "win-", false},
    {"win-[a-cx-z]", "win-y", true},
    {"win-[a-cx-z]", "win-m", false},
    {"win-[!0-9]", "win-x", true},
    {"win-[!0-9]", "win-5", false},
    {"win-[^0-9]", "win-5", false},
    {"win-[!0-9]", "win-", false},
    {"[]]", "]", true},
    {"[]a]", "a", true},
    {"[-a]", "-", true},
    {"[a-]", "-", true},
    {"[!]]", "]", false},
    {"[!]]", "x", true},
    {"\\*", "*", true},
    {"\\*", "x", false},
    {"a\\?", "a?", true},
    {"a\\?", "ab", false},
    {"[\\]]", "]", true},
    {"[\\!a]", "!", true},
    {"win-*-[0-9]", "win-a-b-3", true},
    {"win-*-[0-9]", "win-a-b-c", false},
    // "?" and sets take one character, not one byte.
    {"w-?", "w-\xC3\xA9", true},
    {"w-??", "w-\xC3\xA9", false},
    {"w-[\xC3\xA0-\xC3\xBF]", "w-\xC3\xA9", true},
    {"w-[\xC3\xA0-\xC3\xBF]", "w-e", false},
    {"w-[!\xC3\xA9]", "w-\xC3\xA8", true},
    {"w-[!\xC3\xA9]", "w-\xC3\xA9", false},
    {"*\xC3\xA9", "ab\xC3\xA9", true},
};

TEST(LabelPattern, MatchesWholeLabelCaseSensitive) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("pattern \"") + c.pattern + "\" label \"" + c.label + "\"");
    const auto p = fw::url::LabelPattern::compile(c.pattern);
    ASSERT_TRUE(p.has_value()) << p.error();
    EXPECT_EQ(p->matches(c.label), c.matches);
    EXPECT_EQ(p->text(), c.pattern);
  }
}

TEST(LabelPattern, MalformedPatternsFailToCompile) {
  for (const char* bad : {"win-[abc", "[", "win-\\", "[!"}) {
    SCOPED_TRACE(bad);
    const auto p = fw::url::LabelPattern::compile(bad);
    ASSERT_FALSE(p.has_value());
    EXPECT_NE(p.error().find(bad), std::string::npos) << p.error();
  }
}

}  // namespace
