// URL Pattern (the URL Pattern standard): compile from a constructor string or
// from components, and test a URL against it component by component.
// Supported: fixed text, "*", named groups ":name", optional/repeat modifiers
// on those, and "{...}" groups; regular-expression groups "(...)" fail to
// compile with an error.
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

struct UrlPatternComponentResult {
  std::string input;
  std::map<std::string, std::optional<std::string>> groups;
};

struct UrlPatternResult {
  UrlPatternComponentResult protocol, username, password, hostname, port, pathname, search, hash;
};

class UrlPattern {
 public:
  // The constructor-string parser of the standard; the result names only the
  // components the text gives.
  static std::expected<UrlPatternInit, std::string> parse_constructor_string(
      std::string_view text, std::optional<std::string_view> base_url = std::nullopt);
  // Compiles every component; an absent one is "*" as the standard says.
  static std::expected<UrlPattern, std::string> compile(const UrlPatternInit& init);
  static std::expected<UrlPattern, std::string> compile(
      std::string_view constructor_string, std::optional<std::string_view> base_url = std::nullopt);

  bool test(const Url& url) const;
  std::optional<UrlPatternResult> exec(const Url& url) const;

  // The compiled components' pattern strings (the API's getters).
  std::string protocol() const, username() const, password() const, hostname() const,
      port() const, pathname() const, search() const, hash() const;

  struct Impl;
  explicit UrlPattern(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

 private:
  std::shared_ptr<const Impl> impl_;
};

}  // namespace fw::url
