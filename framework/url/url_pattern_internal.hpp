// Internals of the URL pattern: tokenizer, part list, pattern-string
// generation, the component matcher and the canonicalisers. Internal to the
// url module (tests may reach it).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/url/url_pattern.hpp"

namespace fw::url::detail {

enum class TokenType : std::uint8_t {
  Open,
  Close,
  Regexp,
  Name,
  Char,
  EscapedChar,
  OtherModifier,
  Asterisk,
  End,
  InvalidChar,
};

struct Token {
  TokenType type;
  std::size_t index;  // byte offset in the input
  std::string value;
};

enum class TokenizePolicy : std::uint8_t { Strict, Lenient };

std::expected<std::vector<Token>, std::string> tokenize(std::string_view input,
                                                        TokenizePolicy policy);

// Whether the text, read as a pattern, holds a regular-expression group.
bool uses_regexp_groups(std::string_view pattern);

enum class PartType : std::uint8_t { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class Modifier : std::uint8_t { None, Optional, ZeroOrMore, OneOrMore };

struct Part {
  PartType type;
  std::string value;
  Modifier modifier = Modifier::None;
  std::string name;
  std::string prefix;
  std::string suffix;
};

struct PatternOptions {
  std::string delimiter;  // "" or one ASCII character
  std::string prefix;     // "" or one ASCII character
  bool ignore_case = false;
};

using EncodingCallback = std::function<std::expected<std::string, std::string>(std::string_view)>;

std::expected<std::vector<Part>, std::string> parse_pattern_string(
    std::string_view input, const PatternOptions& options, const EncodingCallback& encode);

std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options);

// A compiled component: its part list, matched directly (no regular
// expressions are built).
struct Component {
  std::string pattern_string;
  std::vector<Part> parts;
  std::vector<std::string> group_names;
  PatternOptions options;
  // On a match, the groups' values in order (nullopt: did not take part).
  std::optional<std::vector<std::optional<std::string>>> exec(std::string_view input) const;
  bool test(std::string_view input) const { return exec(input).has_value(); }
};

std::expected<Component, std::string> compile_component(std::string_view input,
                                                        const EncodingCallback& encode,
                                                        const PatternOptions& options);

bool protocol_component_matches_special_scheme(const Component& protocol);

// Canonicalisers of the component values (failure: a text naming the problem).
using Canon = std::expected<std::string, std::string>;
Canon canonicalize_protocol(std::string_view value);
Canon canonicalize_username(std::string_view value);
Canon canonicalize_password(std::string_view value);
Canon canonicalize_hostname(std::string_view value);
Canon canonicalize_ipv6_hostname(std::string_view value);
Canon canonicalize_port(std::string_view value, std::optional<std::string_view> protocol);
Canon canonicalize_pathname(std::string_view value);
Canon canonicalize_opaque_pathname(std::string_view value);
Canon canonicalize_search(std::string_view value);
Canon canonicalize_hash(std::string_view value);

enum class InitType : std::uint8_t { Pattern, Url };
std::expected<UrlPatternInit, std::string> process_init(const UrlPatternInit& init, InitType type,
                                                        bool defaults_empty);

std::string escape_pattern_string(std::string_view input);

std::expected<UrlPatternInit, std::string> parse_constructor_string_impl(std::string_view input);

}  // namespace fw::url::detail
