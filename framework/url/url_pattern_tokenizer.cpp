// The URL pattern tokenizer. Regular-expression groups are tokenized (so the
// constructor-string parser can step over them) but never compiled.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "framework/url/url_pattern_internal.hpp"

namespace fw::url::detail {
namespace {

// A digit may continue a name but not start it, so ":1" has no name at all while ":a1" has the
// name "a1".
bool is_valid_name_code_point(UChar32 c, bool first) {
  if (c == '$' || c == '_') return true;
  if (first) return u_hasBinaryProperty(c, UCHAR_ID_START);
  return c == 0x200C || c == 0x200D || u_hasBinaryProperty(c, UCHAR_ID_CONTINUE);
}

// Splits a pattern into tokens, left to right. index_ is the start of the current token and next_
// the position behind the code point seek() read last. add() stores a token and moves index_ on,
// in lenient mode for malformed input too, so each round of the loop makes progress or fails.
class Tokenizer {
 public:
  Tokenizer(std::string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  std::expected<std::vector<Token>, std::string> run() {
    while (index_ < input_.size()) {
      const UChar32 c = seek(index_);
      if (c == '*') {
        add_default(TokenType::Asterisk);
      } else if (c == '+' || c == '?') {
        add_default(TokenType::OtherModifier);
      } else if (c == '\\') {
        if (next_ >= input_.size()) {
          if (!error(next_, index_, "a pattern ends with a lone backslash")) return fail();
          continue;
        }
        // The token's value is the escaped code point without its backslash, while its offset
        // stays at the backslash. The second seek steps over the whole code point, which may be
        // several bytes.
        const std::size_t escaped = next_;
        seek(next_);
        add(TokenType::EscapedChar, next_, escaped, next_ - escaped);
      } else if (c == '{') {
        add_default(TokenType::Open);
      } else if (c == '}') {
        add_default(TokenType::Close);
      } else if (c == ':') {
        std::size_t pos = next_;
        const std::size_t start = pos;
        // Extends the name as far as code points allow. For ":id/" start is 1 and pos stops at 3,
        // giving the value "id"; the slash is left for the next round.
        while (pos < input_.size()) {
          const UChar32 nc = seek(pos);
          if (!is_valid_name_code_point(nc, pos == start)) break;
          pos = next_;
        }
        if (pos <= start) {
          if (!error(start, index_, "a group name is missing after ':'")) return fail();
          continue;
        }
        add(TokenType::Name, pos, start, pos - start);
      } else if (c == '(') {
        if (!regexp()) return fail();
      } else {
        add_default(TokenType::Char);
      }
    }
    // Every successful run ends with this empty token, which the part parser needs to recognise
    // the end.
    add(TokenType::End, index_, index_, 0);
    return std::move(tokens_);
  }

 private:
  // Reads the code point at `pos`; sets next_ behind it. Ill-formed UTF-8
  // reads as one byte.
  UChar32 seek(std::size_t pos) {
    std::int32_t i = static_cast<std::int32_t>(pos);
    UChar32 c;
    U8_NEXT(input_.data(), i, static_cast<std::int32_t>(input_.size()), c);
    next_ = static_cast<std::size_t>(i);
    return c;
  }

  // The token takes its offset from index_, so index_ may only move afterwards.
  void add(TokenType type, std::size_t next, std::size_t value_pos, std::size_t value_len) {
    tokens_.push_back(Token{type, index_, std::string(input_.substr(value_pos, value_len))});
    index_ = next;
  }
  void add_default(TokenType type) { add(type, next_, index_, next_ - index_); }

  // In strict mode records the error and returns false; in lenient mode adds
  // an invalid-char token and returns true.
  bool error(std::size_t next, std::size_t value_pos, const char* what) {
    if (policy_ == TokenizePolicy::Strict) {
      error_ = std::string(what) + " at offset " + std::to_string(value_pos) + " of \"" +
               std::string(input_) + "\"";
      return false;
    }
    add(TokenType::InvalidChar, next, value_pos, next - value_pos);
    return true;
  }

  std::unexpected<std::string> fail() { return std::unexpected(error_); }

  // Reads a group from the character behind "(" to its matching ")". In lenient mode a malformed
  // group yields an invalid token for the "(" alone, and reading resumes right behind it.
  bool regexp() {
    int depth = 1;
    std::size_t pos = next_;
    const std::size_t start = pos;
    bool bad = false;
    const char* what = "a regular-expression group is malformed";
    while (pos < input_.size()) {
      const UChar32 c = seek(pos);
      if (c < 0 || c > 0x7F) {
        bad = true;
        break;
      }
      // A group may not begin with "?"; only nested ones do.
      if (pos == start && c == '?') {
        bad = true;
        break;
      }
      if (c == '\\') {
        if (pos + 1 >= input_.size()) {
          bad = true;
          break;
        }
        // The escaped character is skipped unseen, so "\)" does not close the group. It must still
        // be ASCII.
        const UChar32 e = seek(pos + 1);
        if (e < 0 || e > 0x7F) {
          bad = true;
          break;
        }
        pos = next_;
        continue;
      }
      if (c == ')') {
        --depth;
        if (depth == 0) {
          pos = next_;
          break;
        }
      } else if (c == '(') {
        ++depth;
        if (pos + 1 >= input_.size()) {
          bad = true;
          break;
        }
        // A nested "(" has to be followed by "?": "(a(?:b))" is accepted, "(a(b))" is not.
        const UChar32 q = seek(pos + 1);
        if (q != '?') {
          bad = true;
          break;
        }
        // The look-ahead moved next_ one character too far; reading "(" again sets it back, so the
        // "?" is visited in its turn.
        seek(pos);
      }
      pos = next_;
    }
    if (bad) return error(start, index_, what);
    if (depth != 0) return error(start, index_, "a regular-expression group is not closed");
    // Leaves out the closing bracket, which pos has already passed. "()" gives 0 and is refused.
    const std::size_t len = pos - start - 1;
    if (len == 0) return error(start, index_, "a regular-expression group is empty");
    add(TokenType::Regexp, pos, start, len);
    return true;
  }

  std::string_view input_;
  TokenizePolicy policy_;
  std::size_t index_ = 0;
  std::size_t next_ = 0;
  std::vector<Token> tokens_;
  std::string error_;
};

}  // namespace

std::expected<std::vector<Token>, std::string> tokenize(std::string_view input,
                                                        TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

bool uses_regexp_groups(std::string_view pattern) {
  // Lenient mode turns errors into invalid tokens, so a pattern broken elsewhere is still
  // searched. A malformed group does not count, since it yields no Regexp token.
  auto tokens = tokenize(pattern, TokenizePolicy::Lenient);
  if (!tokens) return false;
  for (const auto& t : *tokens)
    if (t.type == TokenType::Regexp) return true;
  return false;
}

}  // namespace fw::url::detail
