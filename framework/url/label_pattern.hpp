// Shell-style wildcard patterns for window and web-view labels: "*" any run
// (also empty), "?" one character, "[...]" a set or range ("[!...]" negated),
// everything else itself; whole-label, case-sensitive.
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
