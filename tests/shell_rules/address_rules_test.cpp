// The own-page rule and the host rule for panel windows and second
// instances, over real parsed addresses.
#include <gtest/gtest.h>

#include <string>

#include "src/commands/own_page.hpp"
#include "src/commands/panel_address.hpp"
#include "src/main/addresses.hpp"

namespace vorlu::shell {
namespace {

// Checks two rules that take the panel's address as their reference: is_own_page_at, which judges
// a window label with its current address, and accept_panel_host_address, which turns a text into
// a normalised address or a refusal. Both get panel_url() as that reference, so the expected
// values in their tables hold only while its host is the one pinned here. Addresses go through the
// real URL parser, which means that case, ports and dot segments are settled by parsing and not by
// the tests.
TEST(AddressRules, PanelAddressIsOnTheTestHost) {
  EXPECT_EQ(panel_url(), "https://kb.vorlu.test/app/kb?standalone=1&sv=1.1.0.11");
}

TEST(AddressRules, OwnPageNeedsMainHttpsAndThePanelHost) {
  auto panel = fw::url::parse(panel_url());
  ASSERT_TRUE(panel);
  struct Case {
    std::string label, address;
    bool own;
  };
  // Three things must hold together: the label is exactly "main", the scheme is https and the host
  // equals the panel's. Port, path and user name do not count, so port 8443 still passes. A host
  // that merely begins with the panel's host is a different one.
  const Case cases[] = {
      {"main", "https://kb.vorlu.test/app/kb?standalone=1", true},
      {"main", "https://KB.Vorlu.Test/other/path#x", true},
      {"main", "https://kb.vorlu.test:8443/", true},
      {"main", "https://user:pw@kb.vorlu.test/", true},
      {"main", "http://kb.vorlu.test/app/kb", false},
      {"main", "https://www.vorlu.test/app/kb", false},
      {"main", "https://kb.vorlu.test.evil.test/", false},
      {"main", "wss://kb.vorlu.test/", false},
      {"Main", "https://kb.vorlu.test/app/kb", false},
      {"main2", "https://kb.vorlu.test/app/kb", false},
      {"private-x", "https://kb.vorlu.test/app/kb", false},
      {"vorlu-game", "https://kb.vorlu.test/app/kb", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label + " at " + c.address);
    auto current = fw::url::parse(c.address);
    // Even the rows expected to be false must parse, so that the rule gives the answer and not the
    // parser.
    ASSERT_TRUE(current);
    EXPECT_EQ(is_own_page_at(c.label, *current, *panel), c.own);
  }
}

TEST(AddressRules, PanelHostAddresses) {
  struct Case {
    std::string text;
    // nullopt means the address is accepted; only then is normalised compared.
    std::optional<AddressRefusal> refusal;
    std::string normalised;
  };
  // Normalising lowers the host but not the path, drops port 443 as the https default, keeps 8443,
  // and resolves "/./a/../b" to "/b". A text without a scheme is BadAddress, since there is no
  // base to complete it. "javascript:alert(1)" does parse and so is ForeignHost, as is plain http
  // on the right host.
  const Case cases[] = {
      {"https://kb.vorlu.test/app/kb/game?id=1", std::nullopt, "https://kb.vorlu.test/app/kb/game?id=1"},
      {"https://KB.VORLU.TEST/Any/Path", std::nullopt, "https://kb.vorlu.test/Any/Path"},
      {"https://kb.vorlu.test:8443/x", std::nullopt, "https://kb.vorlu.test:8443/x"},
      {"https://kb.vorlu.test:443/x", std::nullopt, "https://kb.vorlu.test/x"},
      {"HTTPS://kb.vorlu.test/./a/../b", std::nullopt, "https://kb.vorlu.test/b"},
      {"  https://kb.vorlu.test/trim  ", std::nullopt, "https://kb.vorlu.test/trim"},
      {"http://kb.vorlu.test/app/kb", AddressRefusal::ForeignHost, ""},
      {"https://www.vorlu.test/app/kb", AddressRefusal::ForeignHost, ""},
      {"https://other.test/", AddressRefusal::ForeignHost, ""},
      {"https://kb.vorlu.test.other.test/", AddressRefusal::ForeignHost, ""},
      {"file:///etc/passwd", AddressRefusal::ForeignHost, ""},
      {"javascript:alert(1)", AddressRefusal::ForeignHost, ""},
      {"/app/kb", AddressRefusal::BadAddress, ""},
      {"kb.vorlu.test/app/kb", AddressRefusal::BadAddress, ""},
      {"", AddressRefusal::BadAddress, ""},
      {"https://", AddressRefusal::BadAddress, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("[" + c.text + "]");
    auto accepted = accept_panel_host_address(c.text, panel_url());
    if (c.refusal) {
      ASSERT_FALSE(accepted);
      EXPECT_EQ(accepted.error(), *c.refusal);
    } else {
      ASSERT_TRUE(accepted);
      EXPECT_EQ(accepted->href(), c.normalised);
    }
  }
  // A reference address that does not parse has its own refusal, even when the address to be
  // judged is fine.
  auto no_panel = accept_panel_host_address("https://kb.vorlu.test/", "not a url");
  ASSERT_FALSE(no_panel);
  EXPECT_EQ(no_panel.error(), AddressRefusal::NoPanelAddress);
}

}  // namespace
}  // namespace vorlu::shell
