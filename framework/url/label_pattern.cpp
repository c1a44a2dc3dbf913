// Shell-style wildcard matching of window and web-view labels, by Unicode
// code point (a label that is not valid UTF-8 is matched byte by byte where
// it is ill-formed). A backslash makes the next character literal, inside and
// outside brackets.
#include "framework/url/label_pattern.hpp"

#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>

namespace fw::url {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// The code point at i and the index behind it.
struct Cp {
  std::int32_t value;
  std::size_t next;
};
Cp cp_at(std::string_view s, std::size_t i) {
  std::int32_t k = static_cast<std::int32_t>(i);
  UChar32 c;
  U8_NEXT(s.data(), k, static_cast<std::int32_t>(s.size()), c);
  if (c < 0) c = 0x110000 + static_cast<unsigned char>(s[i]);  // an ill-formed byte
  return {c, static_cast<std::size_t>(k)};
}

// Where the bracket expression starting at `open` ends (index of its "]"),
// or npos when it is not closed.
std::size_t bracket_end(std::string_view p, std::size_t open) {
  std::size_t i = open + 1;
  if (i < p.size() && (p[i] == '!' || p[i] == '^')) ++i;
  if (i < p.size() && p[i] == ']') ++i;  // a leading "]" is a member
  for (; i < p.size(); ++i) {
    if (p[i] == '\\') {
      ++i;
      continue;
    }
    if (p[i] == ']') return i;
  }
  return npos;
}

// Whether code point c belongs to the set between `open` and `close`.
bool in_set(std::string_view p, std::size_t open, std::size_t close, std::int32_t c) {
  std::size_t i = open + 1;
  bool negate = false;
  if (p[i] == '!' || p[i] == '^') {
    negate = true;
    ++i;
  }
  bool found = false;
  while (i < close) {
    if (p[i] == '\\' && i + 1 < close) ++i;
    const Cp lo = cp_at(p, i);
    i = lo.next;
    std::int32_t hi = lo.value;
    if (i + 1 < close && p[i] == '-') {
      std::size_t k = i + 1;
      if (p[k] == '\\' && k + 1 < close) ++k;
      const Cp h = cp_at(p, k);
      hi = h.value;
      i = h.next;
    }
    if (c >= lo.value && c <= hi) found = true;
  }
  return found != negate;
}

bool glob_match(std::string_view p, std::string_view s) {
  // Iterative, with one backtrack point for the last "*".
  std::size_t pi = 0, si = 0;
  std::size_t star_p = npos, star_s = 0;
  while (si < s.size() || pi < p.size()) {
    if (pi < p.size()) {
      const char pc = p[pi];
      if (pc == '*') {
        star_p = pi++;
        star_s = si;
        continue;
      }
      if (si < s.size()) {
        const Cp sc = cp_at(s, si);
        if (pc == '?') {
          ++pi;
          si = sc.next;
          continue;
        }
        if (pc == '[') {
          const std::size_t close = bracket_end(p, pi);
          if (close != npos && in_set(p, pi, close, sc.value)) {
            pi = close + 1;
            si = sc.next;
            continue;
          }
        } else {
          std::size_t lit = pi;
          if (pc == '\\' && pi + 1 < p.size()) lit = pi + 1;
          const Cp pcp = cp_at(p, lit);
          if (pcp.value == sc.value) {
            pi = pcp.next;
            si = sc.next;
            continue;
          }
        }
      }
    }
    if (star_p != npos && star_s < s.size()) {
      pi = star_p + 1;
      star_s = cp_at(s, star_s).next;
      si = star_s;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

std::expected<LabelPattern, std::string> LabelPattern::compile(std::string_view pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      if (i + 1 == pattern.size())
        return std::unexpected("pattern ends with an escape: " + std::string(pattern));
      ++i;
    } else if (pattern[i] == '[') {
      const std::size_t close = bracket_end(pattern, i);
      if (close == npos) return std::unexpected("unclosed '[' in pattern: " + std::string(pattern));
      i = close;
    }
  }
  LabelPattern out;
  out.text_ = std::string(pattern);
  return out;
}

bool LabelPattern::matches(std::string_view label) const { return glob_match(text_, label); }

}  // namespace fw::url
