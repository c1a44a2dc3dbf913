// The URL pattern part parser and pattern-string generator. A regular-
// expression group is refused: the matcher works on parts directly.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "framework/url/percent_encode.hpp"
#include "framework/url/url_pattern_internal.hpp"

namespace fw::url::detail {

namespace {

// Looks at one code point of `s`: the one at the end when `last` is set, otherwise the one at the
// front. `first` applies the stricter rule for the start of a name, under which a digit fails
// although it may appear later in a name. Empty text gives false.
bool is_name_code_point(std::string_view s, bool first, bool last) {
  if (s.empty()) return false;
  std::int32_t i = last ? static_cast<std::int32_t>(s.size()) : 0;
  UChar32 c;
  if (last) {
    U8_PREV(s.data(), 0, i, c);
  } else {
    U8_NEXT(s.data(), i, static_cast<std::int32_t>(s.size()), c);
  }
  if (c == '$' || c == '_') return true;
  if (first) return u_hasBinaryProperty(c, UCHAR_ID_START);
  return c == 0x200C || c == 0x200D || u_hasBinaryProperty(c, UCHAR_ID_CONTINUE);
}

// Turns the token list into parts in one pass. Literal text gathers in pending_ until a group, a
// modified piece or the end forces it out as a FixedText part, so parts_ stays in pattern order.
// Helpers signal failure by filling error_, which run() returns. One instance serves one run,
// since run() moves parts_ out and leaves index_ at the end.
class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const PatternOptions& options,
                const EncodingCallback& encode)
      : tokens_(std::move(tokens)), options_(options), encode_(encode) {}

  std::expected<std::vector<Part>, std::string> run() {
    while (index_ < tokens_.size()) {
      // A Char is taken before it is known whether a group follows. With the prefix "/", the
      // pattern "/a/:id" first gathers "/a"; the second "/" is then directly followed by a name
      // and becomes the prefix of group "id".
      const Token* char_token = consume(TokenType::Char);
      const Token* name_token = consume(TokenType::Name);
      const Token* wildcard = consume_regexp_or_wildcard(name_token);
      if (!error_.empty()) return std::unexpected(error_);
      if (name_token || wildcard) {
        std::string prefix = char_token ? char_token->value : std::string{};
        // A character in front of a group is its prefix only when it equals options_.prefix. In
        // "a:id" the "a" goes back to the literal text, and must do so before the flush below so
        // that it lands ahead of the group.
        if (!prefix.empty() && prefix != options_.prefix) {
          pending_ += prefix;
          prefix.clear();
        }
        if (!flush_pending()) return std::unexpected(error_);
        const Token* modifier = consume_modifier();
        if (!add_part(prefix, name_token, wildcard, "", modifier)) return std::unexpected(error_);
        continue;
      }
      // The character consumed at the top of the loop turned out to be plain text. An escaped
      // character is looked for only when there was none, so no token is skipped.
      const Token* fixed = char_token ? char_token : consume(TokenType::EscapedChar);
      if (fixed) {
        pending_ += fixed->value;
        continue;
      }
      // A braced group is read in fixed order: text, an optional name or wildcard, more text, the
      // closing brace, then a modifier. Without a name or wildcard the first consume_text takes
      // all the text, so the suffix is empty.
      if (consume(TokenType::Open)) {
        std::string prefix = consume_text();
        name_token = consume(TokenType::Name);
        wildcard = consume_regexp_or_wildcard(name_token);
        if (!error_.empty()) return std::unexpected(error_);
        std::string suffix = consume_text();
        if (!consume(TokenType::Close)) return std::unexpected(unexpected_token("'}'"));
        const Token* modifier = consume_modifier();
        if (!add_part(prefix, name_token, wildcard, suffix, modifier))
          return std::unexpected(error_);
        continue;
      }
      // What remains must be the End token; the last literal run is flushed before it is consumed.
      // Consuming End moves index_ past the list and ends the loop.
      if (!flush_pending()) return std::unexpected(error_);
      if (!consume(TokenType::End)) return std::unexpected(unexpected_token("the end"));
    }
    return std::move(parts_);
  }

 private:
  const Token* consume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  const Token* consume_modifier() {
    if (const Token* t = consume(TokenType::OtherModifier)) return t;
    return consume(TokenType::Asterisk);
  }
  // A regular-expression token sets error_ and returns null, the same result as "nothing here", so
  // callers have to test error_ afterwards. After a name an asterisk is left alone: in ":id*" it
  // is the modifier, not a wildcard.
  const Token* consume_regexp_or_wildcard(const Token* name_token) {
    if (index_ < tokens_.size() && tokens_[index_].type == TokenType::Regexp) {
      error_ = kRegexpGroupsUnsupported;
      return nullptr;
    }
    if (!name_token) return consume(TokenType::Asterisk);
    return nullptr;
  }
  std::string consume_text() {
    std::string out;
    while (true) {
      const Token* t = consume(TokenType::Char);
      if (!t) t = consume(TokenType::EscapedChar);
      if (!t) break;
      out += t->value;
    }
    return out;
  }
  std::string unexpected_token(const char* wanted) {
    // Clamped to the last token, because index_ may already be past the end. The subtraction
    // relies on a non-empty list, which the tokenizer's closing End token provides.
    const Token& t = tokens_[std::min(index_, tokens_.size() - 1)];
    return std::string("expected ") + wanted + " at offset " + std::to_string(t.index) +
           " of the pattern, found \"" + t.value + "\"";
  }

  // Encodes the gathered text in a single call, so the callback sees the whole run and not single
  // characters. Nothing pending is a success and adds no part.
  bool flush_pending() {
    if (pending_.empty()) return true;
    auto encoded = encode_(pending_);
    pending_.clear();
    if (!encoded) {
      error_ = encoded.error();
      return false;
    }
    parts_.push_back(Part{PartType::FixedText, std::move(*encoded), Modifier::None, "", "", ""});
    return true;
  }

  // Adds a group, or literal text from braces, to the parts. Returns false with error_ set when
  // encoding fails or a name repeats.
  bool add_part(const std::string& prefix, const Token* name_token, const Token* wildcard,
                const std::string& suffix, const Token* modifier_token) {
    Modifier modifier = Modifier::None;
    if (modifier_token) {
      modifier = modifier_token->value == "?"   ? Modifier::Optional
                 : modifier_token->value == "*" ? Modifier::ZeroOrMore
                                                : Modifier::OneOrMore;
    }
    // Braces without a group or modifier change nothing, so their text joins the pending run:
    // "a{b}c" ends up as one FixedText "abc".
    if (!name_token && !wildcard && modifier == Modifier::None) {
      pending_ += prefix;
      return true;
    }
    // Earlier literal text has to become a part first, or it would end up behind this one.
    if (!flush_pending()) return false;
    if (!name_token && !wildcard) {
      // An empty braced piece with a modifier, such as "{}?", matches nothing and gets no part.
      if (prefix.empty()) return true;
      auto encoded = encode_(prefix);
      if (!encoded) {
        error_ = encoded.error();
        return false;
      }
      parts_.push_back(Part{PartType::FixedText, std::move(*encoded), modifier, "", "", ""});
      return true;
    }
    // A name comes without a wildcard token, so named groups become SegmentWildcard and a bare
    // asterisk becomes FullWildcard.
    const PartType type =
        wildcard && wildcard->type == TokenType::Asterisk ? PartType::FullWildcard
                                                          : PartType::SegmentWildcard;
    std::string name;
    // Unnamed groups are numbered from 0 in pattern order. They cannot clash with a written name,
    // since the tokenizer accepts no digit at the start of one.
    if (name_token)
      name = name_token->value;
    else
      name = std::to_string(next_numeric_name_++);
    // FixedText parts carry an empty name and so never count as duplicates.
    for (const auto& p : parts_) {
      if (p.name == name) {
        error_ = "duplicate group name \"" + name + "\" in the pattern";
        return false;
      }
    }
    auto encoded_prefix = encode_(prefix);
    if (!encoded_prefix) {
      error_ = encoded_prefix.error();
      return false;
    }
    auto encoded_suffix = encode_(suffix);
    if (!encoded_suffix) {
      error_ = encoded_suffix.error();
      return false;
    }
    parts_.push_back(Part{type, "", modifier, std::move(name), std::move(*encoded_prefix),
                          std::move(*encoded_suffix)});
    return true;
  }

  std::vector<Token> tokens_;
  // Held by reference, like encode_: both must outlive the parser. parse_pattern_string builds and
  // runs it within one expression, so its own arguments suffice.
  const PatternOptions& options_;
  const EncodingCallback& encode_;
  std::vector<Part> parts_;
  std::string pending_;
  std::size_t index_ = 0;
  int next_numeric_name_ = 0;
  std::string error_;
};

const char* modifier_text(Modifier m) {
  switch (m) {
    case Modifier::Optional:
      return "?";
    case Modifier::ZeroOrMore:
      return "*";
    case Modifier::OneOrMore:
      return "+";
    case Modifier::None:
      break;
  }
  return "";
}

// Works byte by byte, which is sound for UTF-8: the escaped characters are ASCII and never occur
// inside a multi-byte sequence.
std::string escape_regexp_string(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace

// Puts a backslash before each character the pattern syntax would otherwise act on, so "a:b"
// becomes "a\:b" and reads as literal text.
std::string escape_pattern_string(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::expected<std::vector<Part>, std::string> parse_pattern_string(
    std::string_view input, const PatternOptions& options, const EncodingCallback& encode) {
  auto tokens = tokenize(input, TokenizePolicy::Strict);
  if (!tokens) return std::unexpected(tokens.error());
  return PatternParser(std::move(*tokens), options, encode).run();
}

// Writes parts back as pattern text, adding braces where neighbouring pieces would otherwise be
// read together. The text is normalised, not a copy of the input: "a{b}c" comes out as "abc".
std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options) {
  std::string result;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    const Part* previous = i > 0 ? &parts[i - 1] : nullptr;
    const Part* next = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
    if (part.type == PartType::FixedText) {
      if (part.modifier == Modifier::None) {
        result += escape_pattern_string(part.value);
      } else {
        result += "{" + escape_pattern_string(part.value) + "}" + modifier_text(part.modifier);
      }
      continue;
    }
    // Numbered groups have names starting with a digit, which are not written out.
    const bool custom_name = !part.name.empty() && !is_ascii_digit(part.name[0]);
    // A suffix, or a prefix other than the default one, can only be expressed inside braces.
    bool needs_grouping =
        !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    // Keeps a name from swallowing what follows. For "{:id}x" the parts are group "id" and text
    // "x"; without braces they would be written ":idx", a single name. A numbered group after the
    // name would likewise attach to it.
    if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard &&
        part.modifier == Modifier::None && next && next->prefix.empty() && next->suffix.empty()) {
      if (next->type == PartType::FixedText) {
        if (is_name_code_point(next->value, false, false)) needs_grouping = true;
      } else if (!next->name.empty() && is_ascii_digit(next->name[0])) {
        needs_grouping = true;
      }
    }
    // Keeps literal text from turning into a prefix. "{/}:id" gives the text "/" and a group
    // without prefix; written as "/:id" the slash would belong to the group, so the result is
    // "/{:id}".
    if (!needs_grouping && part.prefix.empty() && previous &&
        previous->type == PartType::FixedText && !previous->value.empty() &&
        !options.prefix.empty() && previous->value.back() == options.prefix[0]) {
      needs_grouping = true;
    }
    if (needs_grouping) result += "{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) result += ":" + part.name;
    if (part.type == PartType::SegmentWildcard && !custom_name) {
      result += "([^" + escape_regexp_string(options.delimiter) + "]+?)";
    } else if (part.type == PartType::FullWildcard) {
      // A bare "*" directly after a group without modifier would read as that group's modifier. It
      // is used only where something separates the two; otherwise the longer "(.*)" is written.
      if (!custom_name &&
          (!previous || previous->type == PartType::FixedText ||
           previous->modifier != Modifier::None || needs_grouping || !part.prefix.empty())) {
        result += "*";
      } else {
        result += "(.*)";
      }
    }
    // The backslash ends the name inside the braces: name "a" with suffix "b" is written "{:a\b}".
    // Name characters are not among those escape_pattern_string escapes, so no second backslash is
    // added.
    if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty() &&
        is_name_code_point(part.suffix, false, false))
      result += "\\";
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += "}";
    result += modifier_text(part.modifier);
  }
  return result;
}

std::expected<Component, std::string> compile_component(std::string_view input,
                                                        const EncodingCallback& encode,
                                                        const PatternOptions& options) {
  auto parts = parse_pattern_string(input, options, encode);
  if (!parts) return std::unexpected(parts.error());
  Component c;
  // The pattern string and the group names are both taken from the parts before these are moved
  // into the component. Group names keep pattern order.
  c.pattern_string = generate_pattern_string(*parts, options);
  for (const auto& p : *parts)
    if (p.type != PartType::FixedText) c.group_names.push_back(p.name);
  c.parts = std::move(*parts);
  c.options = options;
  return c;
}

// One accepted scheme is enough; the search stops at the first.
bool protocol_component_matches_special_scheme(const Component& protocol) {
  for (const char* scheme : {"ftp", "file", "http", "https", "ws", "wss"})
    if (protocol.test(scheme)) return true;
  return false;
}

}  // namespace fw::url::detail
