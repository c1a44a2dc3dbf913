// Addresses a page hands to vorlu_open_app_window become the one argument of
// a second instance of the program: whatever the page sends, that argument
// is an https address on the panel's host, never something the program's
// command line would read as an option, and never another host.
#include <gtest/gtest.h>

#include <string>

#include "src/commands/panel_address.hpp"

namespace vorlu::shell {
namespace {

// Second argument of each call below. Only its scheme and host bind the result: /etc/passwd on the
// same host is accepted although this path is /app/kb.
constexpr const char* kPanel = "https://kb.vorlu.test/app/kb?standalone=1";

// BadAddress covers text that does not parse as an absolute URL, such as a missing scheme;
// ForeignHost covers text that parses but has another scheme or host, so plain http on the panel's
// own host lands there. The host is what a URL parser finds: text before @ is user info, while a
// backslash or # ends the host, leaving other.test in those rows.
TEST(AddressAttacks, OptionLikeAndForeignAddressesAreRefused) {
  struct Case {
    const char* text;
    AddressRefusal refusal;
  } cases[] = {
      {"--vorlu-signout", AddressRefusal::BadAddress},
      {" --vorlu-signout", AddressRefusal::BadAddress},
      {"-x", AddressRefusal::BadAddress},
      {"--", AddressRefusal::BadAddress},
      {"", AddressRefusal::BadAddress},
      {"/app/kb", AddressRefusal::BadAddress},
      {"//kb.vorlu.test/app", AddressRefusal::BadAddress},
      {"kb.vorlu.test/app", AddressRefusal::BadAddress},
      {"http://kb.vorlu.test/", AddressRefusal::ForeignHost},
      {"file:///etc/passwd", AddressRefusal::ForeignHost},
      {"javascript:alert(1)", AddressRefusal::ForeignHost},
      {"data:text/html,x", AddressRefusal::ForeignHost},
      {"https://other.test/", AddressRefusal::ForeignHost},
      {"https://kb.vorlu.test.other.test/", AddressRefusal::ForeignHost},
      {"https://kb.vorlu.test@other.test/", AddressRefusal::ForeignHost},
      {"https://other.test\\@kb.vorlu.test/", AddressRefusal::ForeignHost},
      {"https://other.test#@kb.vorlu.test/", AddressRefusal::ForeignHost},
      {"https://www.vorlu.test/", AddressRefusal::ForeignHost},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = accept_panel_host_address(c.text, kPanel);
    // Must stop here on an accepted address, since error() may be read only when there is no
    // value.
    ASSERT_FALSE(r) << "accepted as " << r->href();
    EXPECT_EQ(r.error(), c.refusal);
  }
}

// Expected results follow URL parsing: leading spaces go, tabs and newlines vanish anywhere, an
// inner space becomes %20, and surplus ".." steps stop at the root.
TEST(AddressAttacks, AcceptedAddressesAreNormalisedHttpsOnThePanelHost) {
  struct Case {
    const char* text;
    const char* href;
  } cases[] = {
      {"  https://kb.vorlu.test/--vorlu-signout", "https://kb.vorlu.test/--vorlu-signout"},
      {"HTTPS://KB.VORLU.TEST/app/kb?x=1", "https://kb.vorlu.test/app/kb?x=1"},
      {"https://kb.vorlu.test/a b\n--vorlu-signout", "https://kb.vorlu.test/a%20b--vorlu-signout"},
      {"https:kb.vorlu.test/app", "https://kb.vorlu.test/app"},
      {"https://kb.vorlu.test/../../etc/passwd", "https://kb.vorlu.test/etc/passwd"},
      {"https://kb.vorlu.test/\t-x", "https://kb.vorlu.test/-x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = accept_panel_host_address(c.text, kPanel);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->href(), c.href);
    EXPECT_TRUE(r->href().starts_with("https://kb.vorlu.test/"));
  }
}

}  // namespace
}  // namespace vorlu::shell
