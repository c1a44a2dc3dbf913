// The shared sign-in switch read from the environment, and the white-space
// trimming it shares with the sign-in inputs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "shared-signin/src/signin_switch.hpp"
#include "shared-signin/src/text.hpp"

namespace {

using vorlu::signin::shared_signin_enabled;

class SwitchEnv : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv("VORLU_SHARED_SIGNIN"); }
};

TEST_F(SwitchEnv, OnUnlessTheTrimmedValueIsZero) {
  unsetenv("VORLU_SHARED_SIGNIN");
  EXPECT_TRUE(shared_signin_enabled()) << "unset";
  struct Case {
    const char* value;
    bool on;
  };
  const Case cases[] = {
      {"", true},         {"1", true},        {"00", true},        {"false", true},
      {"off", true},      {"0.0", true},      {"+0", true},        {"0 0", true},
      {"0", false},       {" 0 ", false},     {"0\n", false},      {"\t0\r\n", false},
      {"\xc2\xa0" "0\xe3\x80\x80", false},  // no-break space and ideographic space
      {"\xff" "0", true},                   // not UTF-8: on
      {"0\xc3", true},                      // cut-off sequence: not UTF-8
      {"\xe2\x80\x8b" "0", true},           // zero-width space is not white space
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.value)));
    setenv("VORLU_SHARED_SIGNIN", c.value, 1);
    EXPECT_EQ(shared_signin_enabled(), c.on);
  }
}

TEST_F(SwitchEnv, ReadAfreshAtEveryCall) {
  setenv("VORLU_SHARED_SIGNIN", "0", 1);
  EXPECT_FALSE(shared_signin_enabled());
  setenv("VORLU_SHARED_SIGNIN", "1", 1);
  EXPECT_TRUE(shared_signin_enabled());
}

TEST(Utf8Space, TrimsUnicodeWhiteSpaceOnlyAtTheEnds) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {" a b ", "a b"},
      {"\xe2\x80\x83tok\xe2\x80\xa8", "tok"},  // em space, line separator
      {"\xc2\x85x\x0b", "x"},                 // next line, vertical tab
      {"\xff ", "\xff"},                      // a stray byte stays, the space goes
      {" \xe2\x80", "\xe2\x80"},              // cut-off sequence stays
      {"\xe4\xb8\xad", "\xe4\xb8\xad"},       // a CJK letter is not space
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.in));
    EXPECT_EQ(std::string(vorlu::signin::trim_unicode_space(c.in)), c.out);
  }
}

TEST(Utf8Space, Validity) {
  EXPECT_TRUE(vorlu::signin::is_utf8("caf\xc3\xa9"));
  EXPECT_FALSE(vorlu::signin::is_utf8("\xc0\xaf"));          // overlong '/'
  EXPECT_FALSE(vorlu::signin::is_utf8("\xed\xa0\x80"));      // surrogate
  EXPECT_FALSE(vorlu::signin::is_utf8("\xf4\x90\x80\x80"));  // above U+10FFFF
}

TEST(LastSignedOutAt, ExchangeGivesThePreviousValue) {
  const auto before = vorlu::signin::exchange_last_signed_out_at(42);
  EXPECT_EQ(vorlu::signin::exchange_last_signed_out_at(7), 42);
  EXPECT_EQ(vorlu::signin::last_signed_out_at.load(), 7);
  vorlu::signin::exchange_last_signed_out_at(before);
}

}  // namespace
