// Semantic Versioning 2.0.0 parsing: valid versions with their parts, and
// every kind of malformed text refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/context.hpp"

namespace {

// Runs fw::SemVer::parse over two tables, one of texts that must parse and one of texts that must
// be refused. Each good row carries the parts its text should split into; each bad text must give
// an error instead of a version. A last test compares parsed versions with each other and with one
// built by hand, so equality is checked apart from the table loops.
struct Good {
  const char* text;
  // The numbers are 64 bits wide: 18446744073709551615 is the largest that fits and stands in the
  // good table, one more is in kBad.
  std::uint64_t major, minor, patch;
  // Identifiers are split at the dots and kept as text, which is how the build part "001" keeps
  // its zeros.
  std::vector<std::string> pre, build;
};

const Good kGood[] = {
    {"1.1.0", 1, 1, 0, {}, {}},
    {"0.0.0", 0, 0, 0, {}, {}},
    {"10.20.30", 10, 20, 30, {}, {}},
    {"1.0.0-alpha", 1, 0, 0, {"alpha"}, {}},
    {"1.0.0-alpha.1", 1, 0, 0, {"alpha", "1"}, {}},
    {"1.0.0-0.3.7", 1, 0, 0, {"0", "3", "7"}, {}},
    {"1.0.0-x.7.z.92", 1, 0, 0, {"x", "7", "z", "92"}, {}},
    {"1.0.0-x-y-z.--", 1, 0, 0, {"x-y-z", "--"}, {}},
    {"1.0.0-alpha01", 1, 0, 0, {"alpha01"}, {}},
    {"1.0.0-0alpha", 1, 0, 0, {"0alpha"}, {}},     // not numeric, so a leading zero is fine
    {"1.0.0+20130313144700", 1, 0, 0, {}, {"20130313144700"}},
    {"1.0.0-beta+exp.sha.5114f85", 1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"}},
    {"1.0.0+21AF26D3----117B344092BD", 1, 0, 0, {}, {"21AF26D3----117B344092BD"}},
    {"1.0.0+001", 1, 0, 0, {}, {"001"}},  // build metadata may have leading zeros
    {"18446744073709551615.0.0", 18446744073709551615ull, 0, 0, {}, {}},
};

// Near misses of good rows: "1.2.3-01" fails because an all-digit pre-release identifier may not
// start with zero, while "alpha01" may hold one. Blanks and a final line feed are refused, not
// trimmed.
const char* const kBad[] = {
    "",
    "1",
    "1.2",
    "1.2.3.4",
    "01.2.3",
    "1.02.3",
    "1.2.03",
    "v1.2.3",
    " 1.2.3",
    "1.2.3 ",
    "1.2.3-",
    "1.2.3+",
    "1.2.3-+build",
    "1.2.3-alpha..1",
    "1.2.3-alpha.",
    "1.2.3-01",
    "1.2.3-alpha.01",
    "1.2.3+build..x",
    "1.2.3+a+b",
    "1.2.3-alpha_beta",
    "1.2.3-ä",
    "-1.2.3",
    "1.-2.3",
    "a.b.c",
    "1..3",
    "18446744073709551616.0.0",
    "1.2.3\n",
};

TEST(SemVer, ParsesValidVersions) {
  for (const auto& c : kGood) {
    SCOPED_TRACE(c.text);
    auto v = fw::SemVer::parse(c.text);
    // The message is evaluated only when the check fails, so error() is not asked of a result that
    // holds a version.
    ASSERT_TRUE(v.has_value()) << v.error();
    EXPECT_EQ(v->major, c.major);
    EXPECT_EQ(v->minor, c.minor);
    EXPECT_EQ(v->patch, c.patch);
    EXPECT_EQ(v->pre_release, c.pre);
    EXPECT_EQ(v->build, c.build);
  }
}

TEST(SemVer, RefusesMalformedText) {
  for (const char* text : kBad) {
    // The quotes make the empty text and outer blanks visible in a failure.
    SCOPED_TRACE(std::string("\"") + text + "\"");
    auto v = fw::SemVer::parse(text);
    ASSERT_FALSE(v.has_value());
    EXPECT_NE(v.error().find("invalid semantic version"), std::string::npos) << v.error();
  }
}

TEST(SemVer, EqualVersionsCompareEqual) {
  EXPECT_EQ(fw::SemVer::parse("1.1.0"), fw::SemVer::parse("1.1.0"));
  EXPECT_NE(*fw::SemVer::parse("1.1.0"), *fw::SemVer::parse("1.1.0-rc.1"));
  // The outer parentheses keep the commas inside the braces from being read as macro arguments.
  EXPECT_EQ(*fw::SemVer::parse("1.1.0"), (fw::SemVer{1, 1, 0, {}, {}}));
}

}  // namespace
