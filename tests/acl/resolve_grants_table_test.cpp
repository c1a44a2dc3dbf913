// The access test over the application's own capability table, as the
// context carries it: which window labels and page addresses reach a command.
#include <gtest/gtest.h>

#include <string>

#include "config/build_settings.hpp"
#include "config/context.hpp"
#include "framework/channel/acl.hpp"

namespace {

using fw::acl::CallerOrigin;

class BuiltTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    context_ = new fw::AppContext(vorlu::config::generate_context(vorlu::config::packaged_assets()));
  }
  static void TearDownTestSuite() {
    delete context_;
    context_ = nullptr;
  }
  static const fw::acl::AccessAuthority& authority() { return context_->authority; }
  static fw::AppContext* context_;
};
fw::AppContext* BuiltTable::context_ = nullptr;

CallerOrigin page(std::string_view address) {
  CallerOrigin origin;
  origin.kind = CallerOrigin::Kind::Remote;
  origin.url = fw::url::parse(address);
  EXPECT_TRUE(origin.url.has_value()) << address;
  return origin;
}

const CallerOrigin kPackagedPage{};

// The test builds with the hosts kb.vorlu.test and www.vorlu.test of the
// domain vorlu.test.
TEST_F(BuiltTable, BuildSettingsAreTheTestHosts) {
  ASSERT_EQ(vorlu::config::build::platform_host, "kb.vorlu.test");
  ASSERT_EQ(vorlu::config::build::platform_second_host, "www.vorlu.test");
  ASSERT_EQ(vorlu::config::build::platform_domain, "vorlu.test");
}

TEST_F(BuiltTable, WindowLabelsAndPageAddresses) {
  struct Case {
    std::string_view window;
    std::string_view address;  // empty: a packaged page
    std::vector<std::size_t> grants;  // indices of the matching grants; empty: refused
  } cases[] = {
      // Labels, on the platform's web host.
      {"main", "https://kb.vorlu.test/app/kb?x#y", {1, 3}},
      {"Main", "https://kb.vorlu.test/app/kb?x#y", {}},
      {"main2", "https://kb.vorlu.test/app/kb?x#y", {}},
      {"private-", "https://kb.vorlu.test/app/kb?x#y", {1, 3}},
      {"private", "https://kb.vorlu.test/app/kb?x#y", {}},
      {"private-x", "https://kb.vorlu.test/app/kb?x#y", {1, 3}},
      {"vorlu-battle-x", "https://kb.vorlu.test/app/kb?x#y", {1, 3}},
      {"vorlu-battle-", "https://kb.vorlu.test/", {1, 3}},
      {"vorlu-game", "https://kb.vorlu.test/app/kb?x#y", {}},
      {"", "https://kb.vorlu.test/", {}},
      // Addresses, in the main window.
      {"main", "https://www.vorlu.test/any/path?q=1", {2, 3}},
      {"main", "https://deep.sub.vorlu.test/", {3}},
      {"main", "https://KB.Vorlu.Test/app/kb", {1, 3}},
      {"main", "https://vorlu.test/app/kb", {}},
      {"main", "http://kb.vorlu.test/app/kb", {}},
      {"main", "https://kb.vorlu.test:8443/app/kb", {}},
      {"main", "https://kb.vorlu.test:443/app/kb", {1, 3}},
      {"main", "https://other.test/app/kb", {}},
      {"main", "https://kb.vorlu.test.other.test/", {}},
      {"main", "https://user:pw@kb.vorlu.test/app/kb", {1, 3}},
      {"main", "wss://kb.vorlu.test/", {}},
      // Packaged pages.
      {"main", "", {0}},
      {"private-1", "", {0}},
      {"vorlu-game", "", {}},
  };
  for (std::string_view key : {"vorlu_window_ctl", "plugin:window|title", "oriv_devtools"}) {
    const auto& grants = authority().allow.find(key)->second;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(key) + " in '" + std::string(c.window) + "' from '" +
                   std::string(c.address) + "'");
      const CallerOrigin origin = c.address.empty() ? kPackagedPage : page(c.address);
      const auto found = fw::acl::resolve_grants(authority(), key, c.window, c.window, origin);
      const auto refusal = fw::acl::check_access(authority(), key, c.window, c.window, origin);
      if (c.grants.empty()) {
        EXPECT_FALSE(found.has_value());
        EXPECT_EQ(refusal, "Command " + std::string(key) + " not allowed by ACL");
        continue;
      }
      ASSERT_TRUE(found.has_value());
      std::vector<std::size_t> indices;
      for (const auto* g : *found) indices.push_back(static_cast<std::size_t>(g - grants.data()));
      EXPECT_EQ(indices, c.grants);
      EXPECT_EQ(refusal, std::nullopt);
    }
  }
}

TEST_F(BuiltTable, KeysOutsideTheTableAreRefused) {
  const auto origin = page("https://kb.vorlu.test/app/kb");
  for (std::string_view key :
       {"vorlu_window_ctlx", "VORLU_WINDOW_CTL", "Vorlu_window_ctl", "plugin:window|close",
        "plugin:window|set_title", "plugin:window|Title", "plugin:Window|title",
        "plugin:window|title ", "", "plugin:webview|print"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(fw::acl::resolve_grants(authority(), key, "main", "main", origin).has_value());
    EXPECT_EQ(fw::acl::check_access(authority(), key, "main", "main", origin),
              "Command " + std::string(key) + " not allowed by ACL");
  }
}

TEST_F(BuiltTable, EveryKeyAnswersTheSameWay) {
  const auto own = page("https://kb.vorlu.test/app/kb?standalone=1");
  const auto foreign = page("https://other.test/");
  for (const auto& [key, grants] : authority().allow) {
    SCOPED_TRACE(key);
    EXPECT_EQ(fw::acl::check_access(authority(), key, "main", "main", own), std::nullopt);
    EXPECT_EQ(fw::acl::check_access(authority(), key, "main", "main", kPackagedPage), std::nullopt);
    EXPECT_NE(fw::acl::check_access(authority(), key, "main", "main", foreign), std::nullopt);
    EXPECT_NE(fw::acl::check_access(authority(), key, "vorlu-game", "vorlu-game", own),
              std::nullopt);
  }
}

}  // namespace
