// Argument decoding of a command call: absent and null keys, every JSON kind
// against every decoder, the unsigned-integer rule, arguments that are not
// an object, and error texts that name the command and the key.
#include <gtest/gtest.h>

#include <string>

#include "framework/channel/invoke.hpp"

namespace {

using nlohmann::json;

// The tests in this file build their calls here, so they vary just the argument value and, where
// the error text matters, the command name. The handles are null and the reply channel is
// default-constructed, since the tests go no further than decoding and reading the call back. The
// default command name is spelled out in the expected error texts below, so the two must change
// together.
fw::Invoke make(json args, std::string command = "vorlu_window_ctl") {
  return fw::Invoke(std::move(command), std::move(args), fw::WindowHandle(nullptr), "main",
                    fw::AppHandle(nullptr), fw::ReplyChannel());
}

// The value under "k" of each row, decoded by each kind: what it must give.
enum class Want { Absent, Value, Refused };

// Rows are filled by position: the four Want values stand for string, number, u64 and bool, in the
// order of the check calls below. Swapping two of them still compiles.
struct Row {
  const char* name;
  json value;  // stored under "k"; a discarded value means the key is left out
  Want string, number, u64, boolean;
};

// A discarded value is distinct from JSON null, which lets the table tell a key that is left out
// from a key that holds null. Both must decode as absent.
const json kLeaveOut = json(json::value_t::discarded);

TEST(InvokeArgs, EveryKindAgainstEveryDecoder) {
  // The u64 column goes by the JSON kind as well as the value: 12 and 0 are accepted, -3 is
  // refused for its sign, and 3.0 is refused although it is whole, because it is stored as a
  // floating-point number. No decoder converts between kinds, so "12" is not a number.
  const Row rows[] = {
      {"absent", kLeaveOut, Want::Absent, Want::Absent, Want::Absent, Want::Absent},
      {"null", nullptr, Want::Absent, Want::Absent, Want::Absent, Want::Absent},
      {"string", "text", Want::Value, Want::Refused, Want::Refused, Want::Refused},
      {"empty string", "", Want::Value, Want::Refused, Want::Refused, Want::Refused},
      {"numeric string", "12", Want::Value, Want::Refused, Want::Refused, Want::Refused},
      {"unsigned", 12u, Want::Refused, Want::Value, Want::Value, Want::Refused},
      {"zero", 0, Want::Refused, Want::Value, Want::Value, Want::Refused},
      {"negative", -3, Want::Refused, Want::Value, Want::Refused, Want::Refused},
      {"fraction", 2.5, Want::Refused, Want::Value, Want::Refused, Want::Refused},
      {"whole float", 3.0, Want::Refused, Want::Value, Want::Refused, Want::Refused},
      {"true", true, Want::Refused, Want::Refused, Want::Refused, Want::Value},
      {"false", false, Want::Refused, Want::Refused, Want::Refused, Want::Value},
      {"array", json::array({1}), Want::Refused, Want::Refused, Want::Refused, Want::Refused},
      {"object", json::object({{"a", 1}}), Want::Refused, Want::Refused, Want::Refused,
       Want::Refused},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The unrelated key keeps the object non-empty in the absent row, so what is tested there is
    // the lack of "k" and not an empty object.
    json args = json::object({{"other", 1}});
    if (!row.value.is_discarded()) args["k"] = row.value;
    auto inv = make(args);

    // Compares the optional and required form of one decoder for the same key. An ASSERT that
    // fails in here returns from the lambda alone, so the remaining kinds and rows are still
    // checked.
    auto check = [&](const auto& optional, const auto& required, Want want, const char* kind) {
      SCOPED_TRACE(kind);
      switch (want) {
        case Want::Absent:
          // The optional form has two layers: the outer one tells whether decoding went wrong, the
          // inner one whether there was a value. An absent key is a success with an empty inner
          // layer, while the required form turns it into an error.
          ASSERT_TRUE(optional.has_value()) << optional.error();
          EXPECT_FALSE(optional->has_value());
          ASSERT_FALSE(required.has_value());
          EXPECT_EQ(required.error(), "missing required key `k` for command `vorlu_window_ctl`");
          break;
        case Want::Value:
          ASSERT_TRUE(optional.has_value()) << optional.error();
          EXPECT_TRUE(optional->has_value());
          EXPECT_TRUE(required.has_value());
          break;
        case Want::Refused:
          ASSERT_FALSE(optional.has_value());
          ASSERT_FALSE(required.has_value());
          EXPECT_EQ(optional.error(), required.error());
          // rfind with start position 0 gives 0 just when the text begins with this prefix. The
          // ending differs by kind and is checked in ErrorTextsNameCommandAndKey.
          EXPECT_EQ(required.error().rfind("invalid args `k` for command `vorlu_window_ctl`: expected ", 0),
                    0u)
              << required.error();
          break;
      }
    };
    check(inv.optional_string("k"), inv.required_string("k"), row.string, "string");
    check(inv.optional_number("k"), inv.required_number("k"), row.number, "number");
    check(inv.optional_u64("k"), inv.required_u64("k"), row.u64, "u64");
    check(inv.optional_bool("k"), inv.required_bool("k"), row.boolean, "bool");
  }
}

TEST(InvokeArgs, DecodedValues) {
  auto inv = make(json::parse(R"({"s":"héllo","i":-7,"f":0.25,"u":18446744073709551615,
                                  "b":false,"z":0})"));
  EXPECT_EQ(inv.required_string("s").value(), "héllo");
  EXPECT_EQ(inv.required_number("i").value(), -7.0);
  EXPECT_EQ(inv.required_number("f").value(), 0.25);
  // This is 2^64 - 1, the largest 64-bit value. It must not pass through a double on the way,
  // which would round it up to 2^64.
  EXPECT_EQ(inv.required_u64("u").value(), 18446744073709551615ull);
  EXPECT_EQ(inv.required_u64("z").value(), 0u);
  EXPECT_EQ(inv.required_bool("b").value(), false);
}

TEST(InvokeArgs, UnsignedBeyondRangeIsRefused) {
  // 2^64 no longer fits and arrives as a floating-point number.
  auto inv = make(json::parse(R"({"total":18446744073709551616})"));
  // Refused by the same rule as 3.0 in the table, so a total one past the range cannot come back
  // wrapped to 0.
  EXPECT_FALSE(inv.required_u64("total").has_value());
}

TEST(InvokeArgs, ErrorTextsNameCommandAndKey) {
  // One wrongly typed key serves three decoders, and each must name the kind it wanted itself.
  // "url" is left out to get the other message.
  auto inv = make(json::object({{"width", "wide"}}), "vorlu_open_window");
  EXPECT_EQ(inv.required_number("width").error(),
            "invalid args `width` for command `vorlu_open_window`: expected a number");
  EXPECT_EQ(inv.required_string("url").error(),
            "missing required key `url` for command `vorlu_open_window`");
  EXPECT_EQ(inv.optional_bool("width").error(),
            "invalid args `width` for command `vorlu_open_window`: expected a boolean");
  EXPECT_EQ(inv.optional_u64("width").error(),
            "invalid args `width` for command `vorlu_open_window`: expected a non-negative integer");
  EXPECT_EQ(make(json::object({{"url", 1}})).required_string("url").error(),
            "invalid args `url` for command `vorlu_window_ctl`: expected a string");
}

TEST(InvokeArgs, ArgumentsThatAreNotAnObjectHoldNoKey) {
  // The array holds the text "op" as an element, so a lookup that searched elements instead of
  // object keys would show up here. These shapes count as a missing key, not as an invalid one.
  const json cases[] = {json(nullptr), json("op"), json(5), json::array({"op", "size"}), json(true)};
  for (const json& args : cases) {
    SCOPED_TRACE(args.dump());
    auto inv = make(args);
    auto opt = inv.optional_string("op");
    ASSERT_TRUE(opt.has_value());
    EXPECT_FALSE(opt->has_value());
    EXPECT_EQ(inv.required_string("op").error(),
              "missing required key `op` for command `vorlu_window_ctl`");
  }
}

TEST(InvokeArgs, KeysAreExact) {
  // One key differs in case and the other by a trailing space, so a lookup that folded case or
  // trimmed would find a value.
  auto inv = make(json::object({{"Op", "size"}, {"op ", "size"}}));
  EXPECT_FALSE(inv.required_string("op").has_value());
}

TEST(InvokeArgs, ReadsTheCallItself) {
  auto inv = make(json::object({{"op", "size"}}), "tts_speak");
  EXPECT_EQ(inv.command(), "tts_speak");
  EXPECT_EQ(inv.webview_label(), "main");
  EXPECT_EQ(inv.args(), json::object({{"op", "size"}}));
}

}  // namespace
