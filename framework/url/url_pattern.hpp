// URL Pattern (the URL Pattern standard): compile from a constructor string or
// from components, and test a URL against it component by component.
// Supported: fixed text, "*", named groups ":name", optional/repeat modifiers
// ("?", "*", "+") on those and on "{...}" groups, escapes, base URLs and the
// ignoreCase option; regular-expression groups "(...)" fail to compile with an
// error.
#pragma once

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/url/url.hpp"

namespace fw::url {

struct UrlPatternInit {
  std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash,
      base_url;
};

struct UrlPatternOptions {
  bool ignore_case = false;
};

struct UrlPatternComponentResult {
  std::string input;
  std::map<std::string, std::optional<std::string>> groups;
};

struct UrlPatternResult {
  UrlPatternComponentResult protocol, username, password, hostname, port, pathname, search, hash;
};

// The error text of a pattern that uses a regular-expression group.
extern const char* const kRegexpGroupsUnsupported;

class UrlPattern {
 public:
  // The constructor-string parser of the standard; the result names only the
  // components the text gives.
  static std::expected<UrlPatternInit, std::string> parse_constructor_string(
      std::string_view text, std::optional<std::string_view> base_url = std::nullopt);
  // Compiles every component; an absent one is "*" as the standard says.
  static std::expected<UrlPattern, std::string> compile(const UrlPatternInit& init,
                                                        const UrlPatternOptions& options = {});
  static std::expected<UrlPattern, std::string> compile(
      std::string_view constructor_string, std::optional<std::string_view> base_url = std::nullopt,
      const UrlPatternOptions& options = {});

  bool test(const Url& url) const;
  std::optional<UrlPatternResult> exec(const Url& url) const;
  // Matching a URL text (parsed against `base_url` when given) or a
  // component dictionary, as the standard's exec() takes them; nullopt when
  // the input does not parse or does not match.
  std::optional<UrlPatternResult> exec(std::string_view input,
                                       std::optional<std::string_view> base_url = std::nullopt) const;
  std::optional<UrlPatternResult> exec(const UrlPatternInit& input) const;

  // The compiled components' pattern strings (the API's getters).
  std::string protocol() const, username() const, password() const, hostname() const,
      port() const, pathname() const, search() const, hash() const;

  struct Impl;
  explicit UrlPattern(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

 private:
  std::shared_ptr<const Impl> impl_;
};

}  // namespace fw::url
