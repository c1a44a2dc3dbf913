// The shared sign-in record: constructor rules, the stored JSON form, and the
// strict reading of texts that any of the platform's applications may store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared-signin/src/record.hpp"
#include "shared-signin/src/shared_dir.hpp"

namespace vorlu::signin {
namespace {

// Checks the shared sign-in record from both ends: what create() accepts and to_json() writes, and
// what parse_shared_record() takes from stored text. Building and reading apply the same limits to
// user id and token, so a record that was written can be read back. The reader is wider in form,
// since it also takes other key orders, escapes, unknown members and a positional array. Most
// checks are tables of named cases that state whether the text is accepted and, for the reader,
// which time results.
const std::string kToken = "abcDEF0123456789";  // 16 bytes

struct CreateCase {
  std::string name;
  std::string user_id;
  std::string token;
  bool accepted;
};

TEST(SharedRecordCreate, AppliesTheFieldRules) {
  // Each limit is tested on both sides: 64 and 65 bytes for the user id, 15 and 16 as well as 4096
  // and 4097 for the token. The tokens with a forbidden character are 17 bytes long, so length
  // cannot be the cause of their refusal. The NUL case passes its length, 8 + 1 + 8 = 17, because
  // a plain literal would end at the NUL and fail for being too short.
  const std::vector<CreateCase> cases = {
      {"plain", "u_1", kToken, true},
      {"user id of 64 bytes", std::string(64, 'a'), kToken, true},
      {"user id of 65 bytes", std::string(65, 'a'), kToken, false},
      {"empty user id", "", kToken, false},
      {"user id with dash and underscore", "A-z_9", kToken, true},
      {"user id with full stop", "a.b", kToken, false},
      {"user id with at sign", "a@b", kToken, false},
      {"user id with space", "a b", kToken, false},
      {"user id not ASCII", "\xC3\xA9t\xC3\xA9", kToken, false},
      {"user id with leading blank", " ab", kToken, false},
      {"token of 15 bytes", "u", std::string(15, 'x'), false},
      {"token of 16 bytes", "u", std::string(16, 'x'), true},
      {"token of 4096 bytes", "u", std::string(4096, 'x'), true},
      {"token of 4097 bytes", "u", std::string(4097, 'x'), false},
      {"token with space", "u", "abcdefgh ijklmnop", false},
      {"token with percent", "u", "abcdefgh%ijklmnop", false},
      {"token with colon", "u", "abcdefgh:ijklmnop", false},
      {"token with every symbol", "u", "abc~def/ghi=jkl+mno-p.q_r", true},
      {"token with NUL", "u", std::string("abcdefgh\0ijklmnop", 17), false},
      {"token with line feed", "u", "abcdefgh\nijklmnop", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = SharedRecord::create(c.user_id, c.token);
    // This must be an ASSERT: the checks below read the record, and a case with the wrong outcome
    // ends the test here.
    ASSERT_EQ(r.has_value(), c.accepted);
    if (r) {
      EXPECT_EQ(r->v(), 1);
      EXPECT_EQ(r->user_id(), c.user_id);
      // On failure EXPECT_TRUE prints the expression, while EXPECT_EQ would print both tokens into
      // the log.
      EXPECT_TRUE(r->refresh_token() == c.token);
    }
  }
}

TEST(SharedRecordCreate, StampsTheCurrentTime) {
  // The two readings enclose the call, so the stamp is proved to be in milliseconds of the same
  // clock without any tolerance.
  std::int64_t before = now_ms();
  auto r = SharedRecord::create("u_1", kToken);
  std::int64_t after = now_ms();
  ASSERT_TRUE(r);
  EXPECT_GE(r->updated_at(), before);
  EXPECT_LE(r->updated_at(), after);
}

TEST(TokenCharset, AcceptsExactlyTheSet) {
  std::string allowed =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-./=_~";
  // Empty text passes because this function judges characters only; the minimum length is a rule
  // of create().
  EXPECT_TRUE(is_token_charset(""));
  EXPECT_TRUE(is_token_charset(allowed));
  // An int counter is needed to reach 255 and stop, which a char could not do. The cast gives
  // negative values for bytes from 128 up where char is signed, so those are covered too, as is
  // NUL.
  for (int b = 0; b < 256; ++b) {
    char c = static_cast<char>(b);
    bool expected = allowed.find(c) != std::string::npos;
    SCOPED_TRACE(b);
    EXPECT_EQ(is_token_charset(std::string(1, c)), expected);
  }
}

TEST(SharedRecordJson, IsCompactInKeyOrder) {
  auto r = SharedRecord::create("u_1", "a/b+c=d~e.f-g_h0");
  ASSERT_TRUE(r);
  // The comparison is byte for byte: no blanks, keys in this order, the time as a bare number, and
  // the slash in the token not escaped.
  std::string expected = R"({"v":1,"user_id":"u_1","refresh_token":"a/b+c=d~e.f-g_h0","updated_at":)" +
                         std::to_string(r->updated_at()) + "}";
  EXPECT_TRUE(r->to_json() == expected);
}

TEST(SharedRecordJson, ReadsBackWhatItWrites) {
  // Both fields are at their greatest length, so the round trip also shows that the reader accepts
  // the largest record the writer can produce.
  auto r = SharedRecord::create(std::string(64, 'z'), std::string(4096, '~'));
  ASSERT_TRUE(r);
  auto back = parse_shared_record(r->to_json());
  ASSERT_TRUE(back);
  EXPECT_TRUE(*back == *r);
}

// Stored texts as other applications may have written them.
struct ParseCase {
  std::string name;
  std::string text;
  bool accepted;
  // Zero is also what the reader reports when the member is left out, so cases without a time need
  // not name it.
  std::int64_t updated_at = 0;
};

// Members are joined by hand, not by a JSON writer, so that the cases can repeat a key or leave a
// trailing comma.
std::string obj(const std::string& members) { return "{" + members + "}"; }
const std::string kV = R"("v":1)";
const std::string kU = R"("user_id":"u_1")";
const std::string kT = R"("refresh_token":"abcDEF0123456789")";
// The bare quoted value, for the array form, where position takes the place of the key.
const std::string kTv = "\"abcDEF0123456789\"";

TEST(ReadSharedRecord, FollowsTheStrictReadingRules) {
  const std::vector<ParseCase> cases = {
      {"all four", obj(kV + "," + kU + "," + kT + R"(,"updated_at":5)"), true, 5},
      {"other key order", obj(R"("updated_at":7,)" + kT + "," + kU + "," + kV), true, 7},
      {"without updated_at", obj(kV + "," + kU + "," + kT), true, 0},
      {"negative updated_at", obj(kV + "," + kU + "," + kT + R"(,"updated_at":-42)"), true, -42},
      {"largest updated_at", obj(kV + "," + kU + "," + kT + R"(,"updated_at":9223372036854775807)"),
       true, INT64_MAX},
      {"smallest updated_at",
       obj(kV + "," + kU + "," + kT + R"(,"updated_at":-9223372036854775808)"), true, INT64_MIN},
      {"updated_at beyond 64 bits",
       obj(kV + "," + kU + "," + kT + R"(,"updated_at":9223372036854775808)"), false},
      {"updated_at with fraction", obj(kV + "," + kU + "," + kT + R"(,"updated_at":5.0)"), false},
      {"updated_at as string", obj(kV + "," + kU + "," + kT + R"(,"updated_at":"5")"), false},
      {"updated_at null", obj(kV + "," + kU + "," + kT + R"(,"updated_at":null)"), false},
      {"white space around and inside",
       " \t\r\n{ \"v\" : 1 ,\n\"user_id\":\"u_1\", " + kT + " }\n\t ", true, 0},
      {"byte-order mark before", "\xEF\xBB\xBF" + obj(kV + "," + kU + "," + kT), false},
      {"form feed before", "\f" + obj(kV + "," + kU + "," + kT), false},
      {"missing v", obj(kU + "," + kT), false},
      {"missing user_id", obj(kV + "," + kT), false},
      {"missing refresh_token", obj(kV + "," + kU), false},
      {"v of 2", obj(R"("v":2,)" + kU + "," + kT), false},
      {"v of 0", obj(R"("v":0,)" + kU + "," + kT), false},
      {"v of 256", obj(R"("v":256,)" + kU + "," + kT), false},
      {"v of 257 that would wrap to 1", obj(R"("v":257,)" + kU + "," + kT), false},
      {"v negative", obj(R"("v":-1,)" + kU + "," + kT), false},
      {"v as 1.0", obj(R"("v":1.0,)" + kU + "," + kT), false},
      {"v as 1e0", obj(R"("v":1e0,)" + kU + "," + kT), false},
      {"v as string", obj(R"("v":"1",)" + kU + "," + kT), false},
      {"v as true", obj(R"("v":true,)" + kU + "," + kT), false},
      {"v null", obj(R"("v":null,)" + kU + "," + kT), false},
      {"user_id null", obj(kV + R"(,"user_id":null,)" + kT), false},
      {"refresh_token null", obj(kV + "," + kU + R"(,"refresh_token":null)"), false},
      {"user_id as number", obj(kV + R"(,"user_id":12,)" + kT), false},
      {"refresh_token as array", obj(kV + "," + kU + R"(,"refresh_token":[)" + kTv + "]"), false},
      {"v given twice", obj(kV + "," + kV + "," + kU + "," + kT), false},
      {"user_id given twice", obj(kV + "," + kU + "," + kU + "," + kT), false},
      {"refresh_token given twice", obj(kV + "," + kU + "," + kT + "," + kT), false},
      {"updated_at given twice",
       obj(kV + "," + kU + "," + kT + R"(,"updated_at":1,"updated_at":1)"), false},
      {"v given twice through an escape", obj(kV + R"(,"\u0076":1,)" + kU + "," + kT), false},
      {"key spelled with escapes", obj(R"("\u0076":1,"user\u005fid":"u_1",)" + kT), true, 0},
      {"values with escapes decoded",
       obj(kV + R"(,"user_id":"u\u005f1","refresh_token":"abc\/DEF0123456789")"), true, 0},
      {"escaped value breaking a rule", obj(kV + R"(,"user_id":"u\u00201",)" + kT), false},
      {"extra member holding an object",
       obj(kV + "," + kU + "," + kT + R"(,"x":{"v":2,"user_id":[1,2]})"), true, 0},
      {"extra members of every type",
       obj(R"("a":null,"b":true,"c":1.5e3,"d":"s","e":[1,{"v":9}],"f":{},)" + kV + "," + kU + "," +
           kT),
       true, 0},
      {"extra member repeated", obj(R"("x":1,"x":[],)" + kV + "," + kU + "," + kT), true, 0},
      {"key that differs only in case", obj(R"("V":2,)" + kV + "," + kU + "," + kT), true, 0},
      {"array of three", "[1,\"u_1\"," + kTv + "]", true, 0},
      {"array of four", "[1,\"u_1\"," + kTv + ",-9]", true, -9},
      {"array of two", "[1,\"u_1\"]", false},
      {"array of five", "[1,\"u_1\"," + kTv + ",5,5]", false},
      {"array with v 2", "[2,\"u_1\"," + kTv + "]", false},
      {"array with null updated_at", "[1,\"u_1\"," + kTv + ",null]", false},
      {"array with nested user id", "[1,[\"u_1\"]," + kTv + "]", false},
      {"array with fraction updated_at", "[1,\"u_1\"," + kTv + ",1.5]", false},
      {"empty array", "[]", false},
      {"empty object", "{}", false},
      {"a number", "1", false},
      {"a string", "\"x\"", false},
      {"null", "null", false},
      {"empty text", "", false},
      {"blank text", "  \n", false},
      {"second value after the object", obj(kV + "," + kU + "," + kT) + obj(kV), false},
      {"trailing letter", obj(kV + "," + kU + "," + kT) + "x", false},
      {"trailing NUL", obj(kV + "," + kU + "," + kT) + std::string(1, '\0'), false},
      {"NUL then garbage", obj(kV + "," + kU + "," + kT) + std::string(1, '\0') + "x", false},
      {"trailing comma inside", obj(kV + "," + kU + "," + kT + ","), false},
      {"single quotes", "{'v':1}", false},
      {"comment", "/*c*/" + obj(kV + "," + kU + "," + kT), false},
      {"invalid user id", obj(kV + R"(,"user_id":"a.b",)" + kT), false},
      {"short token", obj(kV + "," + kU + R"(,"refresh_token":"abc")"), false},
      {"unterminated", "{\"v\":1,", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = parse_shared_record(c.text);
    ASSERT_EQ(r.has_value(), c.accepted);
    if (r) {
      EXPECT_EQ(r->v(), 1);
      EXPECT_EQ(r->user_id(), "u_1");
      // The second form belongs to the case with escapes, where "\/" decodes to a plain slash. All
      // other accepted cases carry the first token.
      EXPECT_TRUE(r->refresh_token() == "abcDEF0123456789" ||
                  r->refresh_token() == "abc/DEF0123456789");
      EXPECT_EQ(r->updated_at(), c.updated_at);
    }
  }
}

TEST(ReadSharedRecord, RejectsTextThatIsNotUtf8InsideStrings) {
  EXPECT_FALSE(parse_shared_record(obj(kV + R"(,"user_id":"u_1","refresh_token":"abcDEF01234567)" +
                                       "\xFF" + "\")")));
}

}  // namespace
}  // namespace vorlu::signin
