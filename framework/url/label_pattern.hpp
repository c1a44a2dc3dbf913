// Shell-style wildcard patterns for window and web-view labels: "*" any run
// (also empty), "?" one character, "[...]" a set or range ("[!...]" negated),
// everything else itself; whole-label, case-sensitive. A backslash makes the
// next character literal (also inside brackets); a "]" first in a set and a
// "-" first or last in it stand for themselves. An unclosed "[" or a
// trailing backslash is a compile error, not a literal.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace fw::url {

class LabelPattern {
 public:
  static std::expected<LabelPattern, std::string> compile(std::string_view pattern);
  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace fw::url
