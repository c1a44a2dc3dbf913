// The order and the matching rules of the access test, on small hand-made
// authorities: the deny table wins, grants keep their table order, a grant
// needs both its context and one of its label patterns to match.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/channel/acl.hpp"

namespace {

using fw::acl::AccessAuthority;
using fw::acl::CallerOrigin;
using fw::acl::CommandGrant;
using fw::acl::GrantContext;

std::vector<fw::url::LabelPattern> labels(std::initializer_list<std::string_view> texts) {
  std::vector<fw::url::LabelPattern> out;
  for (auto text : texts) {
    auto compiled = fw::url::LabelPattern::compile(text);
    EXPECT_TRUE(compiled.has_value()) << text;
    if (compiled) out.push_back(*compiled);
  }
  return out;
}

GrantContext remote(std::string_view pattern_text) {
  auto compiled = fw::url::UrlPattern::compile(pattern_text);
  EXPECT_TRUE(compiled.has_value()) << pattern_text;
  GrantContext context;
  context.kind = GrantContext::Kind::Remote;
  context.pattern_text = std::string(pattern_text);
  if (compiled) context.pattern = std::make_shared<const fw::url::UrlPattern>(*compiled);
  return context;
}

CommandGrant grant(GrantContext context, std::initializer_list<std::string_view> windows,
                   std::initializer_list<std::string_view> webviews = {}) {
  CommandGrant g;
  g.context = std::move(context);
  g.windows = labels(windows);
  g.webviews = labels(webviews);
  return g;
}

CallerOrigin remote_page(std::string_view address) {
  CallerOrigin origin;
  origin.kind = CallerOrigin::Kind::Remote;
  origin.url = fw::url::parse(address);
  EXPECT_TRUE(origin.url.has_value()) << address;
  return origin;
}

const CallerOrigin kLocal{};

TEST(AccessRules, RefusalTextCarriesTheKeyAsSent) {
  EXPECT_EQ(fw::acl::refusal_text("plugin:window|close"),
            "Command plugin:window|close not allowed by ACL");
  EXPECT_EQ(fw::acl::refusal_text(""), "Command  not allowed by ACL");
}

TEST(AccessRules, DenyTableRefusesEvenWhenAGrantMatches) {
  AccessAuthority authority;
  authority.allow["cmd"].push_back(grant(GrantContext{}, {"main"}));
  authority.deny["cmd"].push_back(grant(GrantContext{}, {"other"}));

  // The lookup alone finds the allow grant...
  EXPECT_TRUE(fw::acl::resolve_grants(authority, "cmd", "main", "main", kLocal).has_value());
  // ...but the whole test refuses the key the deny table holds.
  EXPECT_EQ(fw::acl::check_access(authority, "cmd", "main", "main", kLocal),
            "Command cmd not allowed by ACL");
}

TEST(AccessRules, MatchingGrantsComeBackInTableOrder) {
  AccessAuthority authority;
  auto& grants = authority.allow["cmd"];
  grants.push_back(grant(remote("https://a.example.test"), {"w*"}));
  grants.push_back(grant(GrantContext{}, {"w*"}));  // Local: never for a remote page
  grants.push_back(grant(remote("https://*.example.test"), {"w1"}));
  grants.push_back(grant(remote("https://*.example.test"), {"nope"}));

  auto found =
      fw::acl::resolve_grants(authority, "cmd", "w1", "w1", remote_page("https://a.example.test/"));
  ASSERT_TRUE(found.has_value());
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ((*found)[0], &grants[0]);
  EXPECT_EQ((*found)[1], &grants[2]);
  EXPECT_EQ(fw::acl::check_access(authority, "cmd", "w1", "w1",
                                  remote_page("https://a.example.test/")),
            std::nullopt);
}

TEST(AccessRules, WebviewPatternAloneLetsTheGrantMatch) {
  AccessAuthority authority;
  authority.allow["cmd"].push_back(grant(GrantContext{}, {"main"}, {"panel-*"}));

  struct Case {
    std::string_view window, webview;
    bool passes;
  } cases[] = {
      {"main", "x", true},
      {"other", "panel-1", true},
      {"other", "panel", false},
      {"other", "other", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.window) + " / " + std::string(c.webview));
    EXPECT_EQ(fw::acl::resolve_grants(authority, "cmd", c.window, c.webview, kLocal).has_value(),
              c.passes);
    EXPECT_EQ(fw::acl::check_access(authority, "cmd", c.window, c.webview, kLocal).has_value(),
              !c.passes);
  }
}

TEST(AccessRules, ContextDecidesBetweenLocalAndRemote) {
  AccessAuthority local_only;
  local_only.allow["cmd"].push_back(grant(GrantContext{}, {"main"}));
  AccessAuthority remote_only;
  remote_only.allow["cmd"].push_back(grant(remote("https://a.example.test"), {"main"}));

  CallerOrigin remote_without_address;
  remote_without_address.kind = CallerOrigin::Kind::Remote;

  EXPECT_TRUE(fw::acl::resolve_grants(local_only, "cmd", "main", "", kLocal));
  EXPECT_FALSE(fw::acl::resolve_grants(local_only, "cmd", "main", "",
                                       remote_page("https://a.example.test/")));
  EXPECT_FALSE(fw::acl::resolve_grants(remote_only, "cmd", "main", "", kLocal));
  EXPECT_TRUE(fw::acl::resolve_grants(remote_only, "cmd", "main", "",
                                      remote_page("https://a.example.test/x")));
  EXPECT_FALSE(fw::acl::resolve_grants(remote_only, "cmd", "main", "", remote_without_address));
}

TEST(AccessRules, RemoteGrantWithoutCompiledPatternNeverMatches) {
  AccessAuthority authority;
  GrantContext uncompiled;
  uncompiled.kind = GrantContext::Kind::Remote;
  uncompiled.pattern_text = "https://a.example.test";
  authority.allow["cmd"].push_back(grant(uncompiled, {"*"}));
  EXPECT_FALSE(fw::acl::resolve_grants(authority, "cmd", "main", "main",
                                       remote_page("https://a.example.test/")));
}

TEST(AccessRules, EmptyAuthorityRefusesEverything) {
  AccessAuthority authority;
  EXPECT_EQ(fw::acl::check_access(authority, "anything", "main", "main", kLocal),
            "Command anything not allowed by ACL");
}

}  // namespace
