// The capability table derived from the manifests: its keys, its four grants
// per key, and the defaults of its remote URL patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <set>

#include "config/capability_table.hpp"
#include "config/fatal.hpp"
#include "config/manifests.hpp"

namespace {

using fw::acl::GrantContext;
using vorlu::config::build_access_authority;
using vorlu::config::build_manifests;
using vorlu::config::PlatformHosts;

// Checks the access table that build_access_authority derives from the manifests and a set of
// hosts. These fixed hosts feed built(), which hands a fresh table to the tests of keys, empty
// parts and grants. Other tests call the pattern helpers directly, first for the defaults they
// fill in and then for the addresses they match. The rest cover a host that breaks a pattern, the
// abort on a fatal error, and the list of permission names behind the table.
const PlatformHosts kHosts{"kb.vorlu.test", "www.vorlu.test", "vorlu.test"};

fw::acl::AccessAuthority built() {
  auto authority = build_access_authority(build_manifests(), kHosts);
  EXPECT_TRUE(authority.has_value()) << authority.error();
  // ASSERT macros cannot be used in a function that returns a value, so a failed build is recorded
  // above and an empty table is returned for the caller's own checks to fail on.
  return authority ? std::move(*authority) : fw::acl::AccessAuthority{};
}

TEST(CapabilityTable, KeysAreTheCoreDefaultsAndTheApplicationCommands) {
  const auto authority = built();
  // core:default expands to 92 keys and there are 20 application commands; the two groups do not
  // overlap, so 92 + 20 = 112.
  EXPECT_EQ(authority.allow.size(), 112u);

  const auto manifests = build_manifests();
  const auto core = vorlu::config::expand_permission(manifests, "core:default");
  ASSERT_TRUE(core.has_value());
  std::set<std::string> expected(core->allow.begin(), core->allow.end());
  for (std::string_view command : vorlu::config::app_commands()) expected.emplace(command);

  std::set<std::string> keys;
  for (const auto& [key, grants] : authority.allow) keys.insert(key);
  EXPECT_EQ(keys, expected);
  for (std::string_view key : {"vorlu_window_ctl", "oriv_set_options", "tts_stop",
                               "plugin:window|title", "plugin:webview|internal_toggle_devtools"})
    EXPECT_TRUE(authority.allow.contains(key)) << key;
  // The first two are window commands that core:default does not grant. The other two are
  // permission names, which expand into keys but are not keys themselves.
  for (std::string_view key : {"plugin:window|close", "plugin:window|set_title",
                               "allow-vorlu-window-ctl", "core:default"})
    EXPECT_FALSE(authority.allow.contains(key)) << key;
}

TEST(CapabilityTable, NothingDeniedNoScopesAndTheAppManifestCounts) {
  const auto authority = built();
  EXPECT_TRUE(authority.deny.empty());
  EXPECT_TRUE(authority.command_scopes.empty());
  EXPECT_TRUE(authority.global_scopes.empty());
  EXPECT_TRUE(authority.app_manifest_present);
  EXPECT_EQ(authority.manifests.size(), 11u);
}

TEST(CapabilityTable, EveryKeyHasTheFourGrants) {
  const auto authority = built();
  // Indexed like the grants: the local grant comes first and has no pattern text, then come the
  // two exact hosts and the wildcard over the base host from kHosts.
  const std::vector<std::string> texts{"", "https://kb.vorlu.test", "https://www.vorlu.test",
                                       "https://*.vorlu.test"};
  // Declared outside the key loop so that pointers are compared across keys. Slot 0 stays null, as
  // the local grant has no pattern.
  const fw::url::UrlPattern* shared[4] = {};
  for (const auto& [key, grants] : authority.allow) {
    SCOPED_TRACE(key);
    // Must be an ASSERT: the loop below uses i to index texts and shared, which have four entries.
    ASSERT_EQ(grants.size(), 4u);
    for (std::size_t i = 0; i < grants.size(); ++i) {
      SCOPED_TRACE(i);
      const auto& g = grants[i];
      EXPECT_EQ(g.context.kind, i == 0 ? GrantContext::Kind::Local : GrantContext::Kind::Remote);
      EXPECT_EQ(g.context.pattern_text, texts[i]);
      EXPECT_EQ(g.context.pattern == nullptr, i == 0);
      // One compiled pattern per text, shared by every key.
      if (!shared[i]) shared[i] = g.context.pattern.get();
      EXPECT_EQ(g.context.pattern.get(), shared[i]);
      std::vector<std::string> windows;
      for (const auto& w : g.windows) windows.push_back(w.text());
      EXPECT_EQ(windows, (std::vector<std::string>{"main", "vorlu-battle-*", "private-*"}));
      EXPECT_TRUE(g.webviews.empty());
      EXPECT_FALSE(g.scope.has_value());
    }
  }
}

TEST(CapabilityTable, RemotePatternDefaults) {
  struct Case {
    std::string_view text;
    std::optional<std::string> hostname, pathname, search, hash;
  } cases[] = {
      {"https://kb.vorlu.test", "kb.vorlu.test", "*", "*", "*"},
      {"https://*.vorlu.test", "*.vorlu.test", "*", "*", "*"},
      {"https://kb.vorlu.test/", "kb.vorlu.test", "*", "*", "*"},
      {"https://kb.vorlu.test/app/*", "kb.vorlu.test", "/app/*", "*", "*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto init = vorlu::config::remote_pattern_init(c.text);
    ASSERT_TRUE(init.has_value()) << init.error();
    EXPECT_EQ(init->protocol, "https");
    EXPECT_EQ(init->hostname, c.hostname);
    // The port is set to an empty string, not left unset like the user name and password. An empty
    // port stands for the scheme's default, which is why 8443 is refused in the matching test
    // below.
    EXPECT_EQ(init->port, "");
    EXPECT_EQ(init->username, std::nullopt);
    EXPECT_EQ(init->password, std::nullopt);
    EXPECT_EQ(init->pathname, c.pathname);
    EXPECT_EQ(init->search, c.search);
    EXPECT_EQ(init->hash, c.hash);
  }
}

TEST(CapabilityTable, RemotePatternMatching) {
  const auto origin = vorlu::config::compile_remote_pattern("https://kb.vorlu.test");
  const auto subdomains = vorlu::config::compile_remote_pattern("https://*.vorlu.test");
  ASSERT_TRUE(origin.has_value()) << origin.error();
  ASSERT_TRUE(subdomains.has_value()) << subdomains.error();
  // Parsing drops :443 as the https default, so that address still matches. "*." needs some text
  // and a dot before "vorlu.test": "a.b." fits, because the wildcard spans dots, but the bare host
  // and "evilvorlu.test" do not.
  struct Case {
    std::string_view address;
    bool origin, subdomains;
  } cases[] = {
      {"https://kb.vorlu.test/", true, true},
      {"https://kb.vorlu.test/app/kb?standalone=1#top", true, true},
      {"https://kb.vorlu.test:443/x", true, true},
      {"https://kb.vorlu.test:8443/x", false, false},
      {"http://kb.vorlu.test/", false, false},
      {"https://vorlu.test/", false, false},
      {"https://a.b.vorlu.test/", false, true},
      {"https://kb.vorlu.test.evil.test/", false, false},
      {"https://evilvorlu.test/", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const auto url = fw::url::parse(c.address);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(origin->test(*url), c.origin);
    EXPECT_EQ(subdomains->test(*url), c.subdomains);
  }
}

TEST(CapabilityTable, PatternThatDoesNotCompileFailsTheBuild) {
  const PlatformHosts broken{"kb.vorlu.test", "www.vorlu.test", "vorlu.test/(x"};
  const auto authority = build_access_authority(build_manifests(), broken);
  ASSERT_FALSE(authority.has_value());
  EXPECT_NE(authority.error().find("https://*.vorlu.test/(x"), std::string::npos)
      << authority.error();
}

TEST(CapabilityTableDeathTest, BrokenBuiltInConstantAbortsWithItsMessage) {
  // The statement runs in a child process, so the abort does not end the test run. The last
  // argument is a regular expression, hence the escaped parenthesis.
  EXPECT_EXIT(vorlu::config::fatal_error("URL pattern 'https://(x': unterminated group"),
              testing::KilledBySignal(SIGABRT), "URL pattern 'https://\\(x': unterminated group");
}

TEST(CapabilityTable, CapabilityNamesTheCoreDefaultsAndTheAllowPermissions) {
  const auto names = vorlu::config::capability_permissions();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "core:default");
  // One entry for core:default plus one per application command, 1 + 20 = 21; the loop starts at 1
  // to pass over the first.
  EXPECT_EQ(names.size(), 1 + vorlu::config::app_commands().size());
  for (std::size_t i = 1; i < names.size(); ++i) EXPECT_TRUE(names[i].starts_with("allow-"));
}

}  // namespace
