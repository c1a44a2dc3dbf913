// URL patterns as an access table builds them from origin texts: the port is
// "" (default port only), user name and password are open, and an absent or
// empty search, hash and root pathname become "*".
#include <gtest/gtest.h>

#include "framework/url/url_pattern.hpp"

namespace {

using fw::url::UrlPattern;

std::expected<UrlPattern, std::string> origin_pattern(std::string_view text) {
  auto init = UrlPattern::parse_constructor_string(text);
  if (!init) return std::unexpected(init.error());
  init->port = "";
  init->username.reset();
  init->password.reset();
  if (!init->search || init->search->empty()) init->search = "*";
  if (!init->hash || init->hash->empty()) init->hash = "*";
  if (!init->pathname || init->pathname->empty() || *init->pathname == "/") init->pathname = "*";
  return UrlPattern::compile(*init);
}

struct MatchCase {
  const char* url;
  bool matches;
};

TEST(CapabilityPatterns, ConstructorStringOfAnOrigin) {
  const auto init = UrlPattern::parse_constructor_string("https://kb.vorlu.test");
  ASSERT_TRUE(init.has_value()) << init.error();
  EXPECT_EQ(init->protocol, "https");
  EXPECT_EQ(init->hostname, "kb.vorlu.test");
  EXPECT_EQ(init->port, "");
  EXPECT_FALSE(init->username.has_value());
  EXPECT_FALSE(init->password.has_value());
  EXPECT_FALSE(init->pathname.has_value());
  EXPECT_FALSE(init->search.has_value());
  EXPECT_FALSE(init->hash.has_value());
}

TEST(CapabilityPatterns, ExactHostOnHttpsDefaultPort) {
  const auto p = origin_pattern("https://kb.vorlu.test");
  ASSERT_TRUE(p.has_value()) << p.error();
  EXPECT_EQ(p->protocol(), "https");
  EXPECT_EQ(p->hostname(), "kb.vorlu.test");
  EXPECT_EQ(p->port(), "");
  EXPECT_EQ(p->pathname(), "*");
  EXPECT_EQ(p->search(), "*");
  EXPECT_EQ(p->hash(), "*");
  const MatchCase cases[] = {
      {"https://kb.vorlu.test/app/kb?standalone=1&sv=1.1.0.11", true},
      {"https://kb.vorlu.test", true},
      {"https://kb.vorlu.test/", true},
      {"https://KB.vorlu.test/x/y#frag", true},
      {"https://kb.vorlu.test:443/x", true},
      {"https://user:pw@kb.vorlu.test/", true},
      {"https://kb.vorlu.test/?#", true},
      {"http://kb.vorlu.test/", false},
      {"https://kb.vorlu.test:8443/", false},
      {"https://kb.vorlu.test:80/", false},
      {"wss://kb.vorlu.test/", false},
      {"https://www.vorlu.test/", false},
      {"https://vorlu.test/", false},
      {"https://a.kb.vorlu.test/", false},
      {"https://kb.vorlu.test.other.test/", false},
      {"https://kb.vorlu.testx/", false},
      {"https://other.test/kb.vorlu.test", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto url = fw::url::parse(c.url);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(p->test(*url), c.matches);
  }
}

TEST(CapabilityPatterns, SubdomainWildcardNeedsAtLeastOneLabel) {
  const auto p = origin_pattern("https://*.vorlu.test");
  ASSERT_TRUE(p.has_value()) << p.error();
  EXPECT_EQ(p->hostname(), "*.vorlu.test");
  const MatchCase cases[] = {
      {"https://a.vorlu.test/", true},
      {"https://kb.vorlu.test/app/kb?x=1", true},
      {"https://www.vorlu.test/", true},
      {"https://deep.sub.vorlu.test/p#h", true},
      {"https://vorlu.test/", false},
      {"https://.vorlu.test/", true},
      {"https://xvorlu.test/", false},
      {"https://a.vorlu.test:8443/", false},
      {"http://a.vorlu.test/", false},
      {"https://a.vorlu.test.other.test/", false},
      {"https://a.other.test/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto url = fw::url::parse(c.url);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(p->test(*url), c.matches);
  }
}

TEST(CapabilityPatterns, OriginWithRootPathStillOpensThePath) {
  const auto p = origin_pattern("https://kb.vorlu.test/");
  ASSERT_TRUE(p.has_value()) << p.error();
  EXPECT_EQ(p->pathname(), "*");
  const auto url = fw::url::parse("https://kb.vorlu.test/deep/path?q=1");
  ASSERT_TRUE(url.has_value());
  EXPECT_TRUE(p->test(*url));
}

TEST(UrlPatternApi, ExecGivesNamedAndWildcardGroups) {
  const auto p = UrlPattern::compile("https://:sub.example.test/books/:id/*");
  ASSERT_TRUE(p.has_value()) << p.error();
  const auto url = fw::url::parse("https://shop.example.test/books/42/pages/7?x");
  ASSERT_TRUE(url.has_value());
  const auto r = p->exec(*url);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->hostname.input, "shop.example.test");
  EXPECT_EQ(r->hostname.groups.at("sub"), "shop");
  EXPECT_EQ(r->pathname.groups.at("id"), "42");
  EXPECT_EQ(r->pathname.groups.at("0"), "pages/7");
  EXPECT_EQ(r->search.input, "x");
  EXPECT_FALSE(p->test(*fw::url::parse("https://a.b.example.test/books/42/x")));
}

TEST(UrlPatternApi, ModifiersAndGroups) {
  struct Case {
    const char* pathname_pattern;
    const char* path;
    bool matches;
  } const cases[] = {
      {"/a/:x?", "/a", true},
      {"/a/:x?", "/a/b", true},
      {"/a/:x?", "/a/b/c", false},
      {"/a/:x+", "/a/b/c", true},
      {"/a/:x+", "/a", false},
      {"/a/:x*", "/a", true},
      {"/a/:x*", "/a/b/c", true},
      {"/a{/b}?/c", "/a/c", true},
      {"/a{/b}?/c", "/a/b/c", true},
      {"/a{/b}?/c", "/a/bb/c", false},
      {"/a{-:x}+", "/a-1-2-3", true},
      {"/a{-:x}+", "/a", false},
      {"/files/*.txt", "/files/x/y.txt", true},
      {"/files/*.txt", "/files/x.png", false},
      {"/lit\\*", "/lit*", true},
      {"/lit\\*", "/litx", false},
      {"/x/\\:y", "/x/:y", true},
      {"/x/\\:y", "/x/z", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pathname_pattern) + " vs " + c.path);
    fw::url::UrlPatternInit init;
    init.pathname = c.pathname_pattern;
    const auto p = UrlPattern::compile(init);
    ASSERT_TRUE(p.has_value()) << p.error();
    const auto url = fw::url::parse(std::string("https://h.test") + c.path);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(p->test(*url), c.matches);
  }
}

TEST(UrlPatternApi, RegexpGroupsFailToCompileWithAClearError) {
  for (const char* text : {"https://h.test/(\\d+)", "https://h.test/:id(\\d+)", "https://(a|b).test/",
                           "https://h.test/(.*)", "(https|http)://h.test"}) {
    SCOPED_TRACE(text);
    const auto p = UrlPattern::compile(text);
    ASSERT_FALSE(p.has_value());
    EXPECT_EQ(p.error(), fw::url::kRegexpGroupsUnsupported);
  }
  fw::url::UrlPatternInit init;
  init.pathname = "/x/([a-z]+)";
  const auto p = UrlPattern::compile(init);
  ASSERT_FALSE(p.has_value());
  EXPECT_EQ(p.error(), fw::url::kRegexpGroupsUnsupported);
}

TEST(UrlPatternApi, BadPatternsAreErrors) {
  for (const char* text : {"https://h.test/:", "https://h.test/{a", "https://h.test/\\",
                           "https://h.test/:a/:a", "https://h.test:99999/", "/relative"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(UrlPattern::compile(text).has_value());
  }
}

TEST(UrlPatternApi, IgnoreCaseAppliesToThePath) {
  const auto p = UrlPattern::compile("https://h.test/Foo/:x", std::nullopt, {.ignore_case = true});
  ASSERT_TRUE(p.has_value()) << p.error();
  EXPECT_TRUE(p->test(*fw::url::parse("https://h.test/fOO/Bar")));
  const auto strict = UrlPattern::compile("https://h.test/Foo/:x");
  ASSERT_TRUE(strict.has_value());
  EXPECT_FALSE(strict->test(*fw::url::parse("https://h.test/fOO/Bar")));
}

TEST(UrlPatternApi, LongInputsDoNotBlowUpTheSearch) {
  // Adjacent repeated groups would take exponential time without remembering
  // failed positions; this input must still be answered (no match).
  fw::url::UrlPatternInit init;
  init.pathname = "/:a*/:b*/:c*/end";
  const auto p = UrlPattern::compile(init);
  ASSERT_TRUE(p.has_value()) << p.error();
  std::string path = "https://h.test";
  for (int i = 0; i < 300; ++i) path += "/x";
  EXPECT_FALSE(p->test(*fw::url::parse(path)));
  EXPECT_TRUE(p->test(*fw::url::parse(path + "/end")));
}

TEST(UrlPatternApi, ManySegmentsDoNotExhaustTheStack) {
  fw::url::UrlPatternInit init;
  init.pathname = "/:a+";
  const auto p = UrlPattern::compile(init);
  ASSERT_TRUE(p.has_value()) << p.error();
  std::string path = "https://h.test";
  for (int i = 0; i < 200000; ++i) path += "/x";
  const auto url = fw::url::parse(path);
  ASSERT_TRUE(url.has_value());
  const auto r = p->exec(*url);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->pathname.groups.at("a")->size(), path.size() - std::string("https://h.test/").size());
  EXPECT_FALSE(p->test(*fw::url::parse(path + "/")));
}

}  // namespace
