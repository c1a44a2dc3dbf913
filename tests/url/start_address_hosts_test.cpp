// How command-line addresses parse when a start address is chosen by scheme
// and serialised host: only "https" on exactly the panel's host is accepted;
// port, user information and path are not compared.
#include <gtest/gtest.h>

#include "framework/url/url.hpp"

namespace {

constexpr const char* kPanel = "https://kb.vorlu.test/app/kb?standalone=1&sv=1.1.0.11";

struct HostCase {
  const char* arg;
  bool parses;
  const char* scheme;    // when it parses
  const char* hostname;  // when it parses
  bool accepted;
};

constexpr HostCase kCases[] = {
    {"https://kb.vorlu.test/app/other?x=1", true, "https", "kb.vorlu.test", true},
    {"https://KB.VORLU.TEST/app/kb", true, "https", "kb.vorlu.test", true},
    {"HTTPS://Kb.Vorlu.Test/", true, "https", "kb.vorlu.test", true},
    {"https://kb.vorlu.test:8443/app/kb", true, "https", "kb.vorlu.test", true},
    {"https://kb.vorlu.test:443/", true, "https", "kb.vorlu.test", true},
    {"https://user:secret@kb.vorlu.test/app/kb", true, "https", "kb.vorlu.test", true},
    {"https://user@kb.vorlu.test/", true, "https", "kb.vorlu.test", true},
    {"  https://kb.vorlu.test/app/kb  ", true, "https", "kb.vorlu.test", true},
    {"\thttps://kb.vorlu.test/app/kb\n", true, "https", "kb.vorlu.test", true},
    {"https://kb%2Evorlu.test/", true, "https", "kb.vorlu.test", true},
    {"https://\xEF\xBD\x8B\xEF\xBD\x82.vorlu.test/", true, "https", "kb.vorlu.test", true},
    {"https:kb.vorlu.test/app", true, "https", "kb.vorlu.test", true},
    {"https:\\\\kb.vorlu.test\\app", true, "https", "kb.vorlu.test", true},
    {"http://kb.vorlu.test/app/kb", true, "http", "kb.vorlu.test", false},
    {"wss://kb.vorlu.test/", true, "wss", "kb.vorlu.test", false},
    {"https://sub.kb.vorlu.test/app/kb", true, "https", "sub.kb.vorlu.test", false},
    {"https://evilkb.vorlu.test/", true, "https", "evilkb.vorlu.test", false},
    {"https://kb.vorlu.test.other.test/", true, "https", "kb.vorlu.test.other.test", false},
    {"https://kb.vorlu.test./", true, "https", "kb.vorlu.test.", false},
    {"https://www.vorlu.test/", true, "https", "www.vorlu.test", false},
    {"https://vorlu.test/", true, "https", "vorlu.test", false},
    {"https://other.test@kb.vorlu.test/", true, "https", "kb.vorlu.test", true},
    {"https://kb.vorlu.test@other.test/", true, "https", "other.test", false},
    {"/app/kb", false, "", "", false},
    {"app/kb", false, "", "", false},
    {"--verbose", false, "", "", false},
    {"--vorlu-signout=1", false, "", "", false},
    {"--VORLU-SIGNOUT", false, "", "", false},
    {"kb", false, "", "", false},
    {"kb.vorlu.test", false, "", "", false},
    {"https://", false, "", "", false},
    {"https://kb.vorlu.test:99999/", false, "", "", false},
    {"", false, "", "", false},
};

TEST(StartAddressHosts, SchemeAndSerialisedHostDecide) {
  const auto panel = fw::url::parse(kPanel);
  ASSERT_TRUE(panel.has_value());
  ASSERT_EQ(panel->hostname(), "kb.vorlu.test");
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("argument \"") + c.arg + "\"");
    const auto url = fw::url::parse(c.arg);
    ASSERT_EQ(url.has_value(), c.parses);
    if (!url) continue;
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(url->hostname(), c.hostname);
    const bool accepted =
        url->scheme() == "https" && url->has_host() && url->hostname() == panel->hostname();
    EXPECT_EQ(accepted, c.accepted);
  }
}

TEST(StartAddressHosts, ExplicitPortIsKeptButNotCompared) {
  const auto url = fw::url::parse("https://KB.vorlu.test:8443/app/kb");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->port(), "8443");
  EXPECT_EQ(url->port_number(), 8443);
  EXPECT_EQ(url->host(), "kb.vorlu.test:8443");
  EXPECT_EQ(url->href(), "https://kb.vorlu.test:8443/app/kb");
  EXPECT_EQ(url->origin(), "https://kb.vorlu.test:8443");
}

}  // namespace
