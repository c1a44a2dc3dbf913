// The parser's API beyond the conformance data: bases given as text or as a
// parsed URL, a base that does not parse, and input that is not UTF-8.
#include <gtest/gtest.h>

#include "framework/url/url.hpp"

namespace {

TEST(UrlApi, TextBaseAndParsedBaseAgree) {
  const auto base = fw::url::parse("https://kb.example.test/app/kb?x=1#f");
  ASSERT_TRUE(base.has_value());
  struct Case {
    const char* input;
    const char* href;
  } const cases[] = {
      {"other", "https://kb.example.test/app/other"},
      {"../up", "https://kb.example.test/up"},
      {"?q", "https://kb.example.test/app/kb?q"},
      {"#g", "https://kb.example.test/app/kb?x=1#g"},
      {"//h.test/p", "https://h.test/p"},
      {"", "https://kb.example.test/app/kb?x=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto a = fw::url::parse(c.input, &*base);
    const auto b = fw::url::parse(c.input, std::string_view("https://kb.example.test/app/kb?x=1#f"));
    ASSERT_TRUE(a.has_value());
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(a->href(), c.href);
    EXPECT_EQ(*a, *b);
  }
}

TEST(UrlApi, BaseThatDoesNotParseFails) {
  EXPECT_FALSE(fw::url::parse("other", std::string_view("not a url")).has_value());
  EXPECT_FALSE(fw::url::parse("https://a.test/", std::string_view("not a url")).has_value());
  EXPECT_FALSE(fw::url::parse("other").has_value());
}

TEST(UrlApi, IllFormedUtf8BecomesReplacementCharacter) {
  struct Case {
    std::string input;
    const char* href;  // nullptr: failure
  } const cases[] = {
      {std::string("https://a.test/\xFF"), "https://a.test/%EF%BF%BD"},
      {std::string("https://a.test/?\xC3"), "https://a.test/?%EF%BF%BD"},
      {std::string("https://a.test/#\xE2\x82"), "https://a.test/#%EF%BF%BD"},
      {std::string("https://a.test/\xC3\xA9"), "https://a.test/%C3%A9"},
      {std::string("https://a\xFF.test/"), nullptr},
      {std::string("https://a.test/x\0y", sizeof("https://a.test/x\0y") - 1), "https://a.test/x%00y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto url = fw::url::parse(c.input);
    ASSERT_EQ(url.has_value(), c.href != nullptr);
    if (url) {
      EXPECT_EQ(url->href(), c.href);
    }
  }
}

TEST(UrlApi, GettersOfAnOpaqueAndASpecialUrl) {
  const auto m = fw::url::parse("mailto:Someone@Example.test?subject=Hi");
  ASSERT_TRUE(m.has_value());
  EXPECT_TRUE(m->has_opaque_path());
  EXPECT_FALSE(m->is_special());
  EXPECT_FALSE(m->has_host());
  EXPECT_EQ(m->pathname(), "Someone@Example.test");
  EXPECT_EQ(m->search(), "?subject=Hi");
  EXPECT_EQ(m->origin(), "null");

  const auto h = fw::url::parse("HTTP://u:p@[::1]:8080/a/./b/../c?#");
  ASSERT_TRUE(h.has_value());
  EXPECT_TRUE(h->is_special());
  EXPECT_EQ(h->protocol(), "http:");
  EXPECT_EQ(h->hostname(), "[::1]");
  EXPECT_EQ(h->host(), "[::1]:8080");
  EXPECT_EQ(h->pathname(), "/a/c");
  EXPECT_EQ(h->search(), "");
  EXPECT_EQ(h->hash(), "");
  EXPECT_EQ(h->href(), "http://u:p@[::1]:8080/a/c?#");
  EXPECT_EQ(h->origin(), "http://[::1]:8080");
}

}  // namespace
