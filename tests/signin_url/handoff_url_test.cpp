// The hand-off address: the next path never leaves the origin that opens it,
// and query values are percent-encoded byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared-signin/build_settings.hpp"
#include "shared-signin/src/url/handoff_url.hpp"

namespace vorlu::signin {
namespace {

// Tests the hand-off address from its parts up to the whole: reducing an input to a local path,
// encoding bytes, and joining both into the session address. PathCase serves the tables of the
// first two steps, so its input is just text for the encoder.
struct PathCase {
  std::string input;
  std::string expected;
};

TEST(SanitizeNextPath, KeepsOnlyAPathIntoTheSameOrigin) {
  const std::vector<PathCase> cases = {
      {"https://kb.vorlu.test/app/kb?standalone=1&sv=1.1.0.11", "/app/kb?standalone=1&sv=1.1.0.11"},
      {"https://kb.vorlu.test", "/"},
      {"https://kb.vorlu.test/", "/"},
      {"https://kb.vorlu.test//other.test/x", "/other.test/x"},
      {"https://kb.vorlu.test///other.test/x", "/other.test/x"},
      {"https://kb.vorlu.test/\\other.test", "/\\other.test"},
      {"host?x=1", "/?x=1"},
      {"host#top", "/#top"},
      {"a/b/c", "/b/c"},
      {"", "/"},
      {"   ", "/"},
      {"about:blank", "/"},
      {"////", "/"},
      {"//", "/"},
      {"/", "/"},
      {"//other.test/x", "/other.test/x"},
      {"https://kb.vorlu.test/a://b", "/a://b"},
      {"https://user:pw@other.test:8443/p?q#f", "/p?q#f"},
      {"  https://kb.vorlu.test/app \n", "/app"},
      {"\xE3\x80\x80https://kb.vorlu.test/app\xC2\xA0", "/app"},
      {"https://kb.vorlu.test?q=1", "/?q=1"},
      {"https://kb.vorlu.test#//other.test", "/#//other.test"},
      {"javascript://kb.vorlu.test/%0aalert(1)", "/%0aalert(1)"},
      {"https://kb.vorlu.test/app/kb?next=//evil.test", "/app/kb?next=//evil.test"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::string got = sanitize_next_path(c.input);
    EXPECT_EQ(got, c.expected);
    // This must stop the test, because front() on an empty string is undefined.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), '/');
    // A browser takes what follows two leading slashes as a host, so such a path would leave the
    // origin.
    EXPECT_FALSE(got.starts_with("//"));
  }
}

TEST(PercentEncode, KeepsOnlyUnreservedBytes) {
  const std::vector<PathCase> cases = {
      {" ", "%20"},
      {"\xC3\xA9", "%C3%A9"},
      {"-._~", "-._~"},
      {"AZaz09", "AZaz09"},
      {"/", "%2F"},
      {"?", "%3F"},
      {"=", "%3D"},
      {"&", "%26"},
      {"#", "%23"},
      {"%", "%25"},
      {"+", "%2B"},
      {std::string(1, '\0'), "%00"},
      {"\xFF", "%FF"},
      {"", ""},
      {"/app/kb?standalone=1&sv=1.1.0.11", "%2Fapp%2Fkb%3Fstandalone%3D1%26sv%3D1.1.0.11"},
  };
  for (const auto& c : cases) {
    // The expected text is printable ASCII, while the input may hold a zero byte or invalid UTF-8.
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(percent_encode(c.input), c.expected);
  }
}

TEST(PercentEncode, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string enc = percent_encode(all);
  std::string dec;
  for (std::size_t i = 0; i < enc.size(); ++i) {
    if (enc[i] == '%') {
      ASSERT_LE(i + 2, enc.size() - 1);
      dec += static_cast<char>(std::stoi(enc.substr(i + 1, 2), nullptr, 16));
      // Skips the two hex digits; the loop's own increment then passes the percent sign.
      i += 2;
    } else {
      dec += enc[i];
    }
  }
  EXPECT_EQ(dec, all);
  // 26 + 26 letters, 10 digits and 4 marks stay one byte each, 66 in all. The other 190 become
  // three bytes each, so the total is 66 + 570 = 636.
  EXPECT_EQ(enc.size(), 66u + 190u * 3u);
}

TEST(SessionUrl, PutsTheEncodedTicketAndPathOnThePlatformOrigin) {
  EXPECT_EQ(session_url("t0k+/=", sanitize_next_path("https://kb.vorlu.test/app/kb?standalone=1&sv=1.1.0.11")),
            "https://" + std::string(build::platform_host) +
                "/api/sso/session?ticket=t0k%2B%2F%3D&next=%2Fapp%2Fkb%3Fstandalone%3D1%26sv%3D1.1.0.11");
  // An empty ticket still appears as a parameter with no value.
  EXPECT_EQ(session_url("", "/"),
            "https://" + std::string(build::platform_host) + "/api/sso/session?ticket=&next=%2F");
}

}  // namespace
}  // namespace vorlu::signin
