// Shell-style wildcard matching of window and web-view labels. A backslash
// makes the next character literal, inside and outside brackets.
#include "framework/url/label_pattern.hpp"

#include <cstddef>

namespace fw::url {
namespace {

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
  return std::string_view::npos;
}

// Whether `c` belongs to the set between `open` and `close`.
bool in_set(std::string_view p, std::size_t open, std::size_t close, unsigned char c) {
  std::size_t i = open + 1;
  bool negate = false;
  if (p[i] == '!' || p[i] == '^') {
    negate = true;
    ++i;
  }
  bool found = false;
  while (i < close) {
    unsigned char lo = static_cast<unsigned char>(p[i]);
    if (lo == '\\' && i + 1 < close) lo = static_cast<unsigned char>(p[++i]);
    ++i;
    unsigned char hi = lo;
    if (i + 1 < close && p[i] == '-') {
      hi = static_cast<unsigned char>(p[i + 1]);
      i += 2;
      if (hi == '\\' && i < close) hi = static_cast<unsigned char>(p[i++]);
    }
    if (c >= lo && c <= hi) found = true;
  }
  return found != negate;
}

bool match_from(std::string_view p, std::size_t pi, std::string_view s, std::size_t si) {
  // Iterative with one backtrack point for the last "*".
  std::size_t star_p = std::string_view::npos, star_s = 0;
  while (si < s.size() || pi < p.size()) {
    if (pi < p.size()) {
      const char pc = p[pi];
      if (pc == '*') {
        star_p = pi++;
        star_s = si;
        continue;
      }
      if (si < s.size()) {
        if (pc == '?') {
          ++pi;
          ++si;
          continue;
        }
        if (pc == '[') {
          const auto close = bracket_end(p, pi);
          if (close != std::string_view::npos) {
            if (in_set(p, pi, close, static_cast<unsigned char>(s[si]))) {
              pi = close + 1;
              ++si;
              continue;
            }
          } else if (s[si] == '[') {
            ++pi;
            ++si;
            continue;
          }
        } else if (pc == '\\' && pi + 1 < p.size()) {
          if (p[pi + 1] == s[si]) {
            pi += 2;
            ++si;
            continue;
          }
        } else if (pc == s[si]) {
          ++pi;
          ++si;
          continue;
        }
      }
    }
    if (star_p != std::string_view::npos && star_s < s.size()) {
      pi = star_p + 1;
      si = ++star_s;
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
      if (i + 1 == pattern.size()) return std::unexpected("pattern ends with an escape: " + std::string(pattern));
      ++i;
    } else if (pattern[i] == '[') {
      const auto close = bracket_end(pattern, i);
      if (close == std::string_view::npos)
        return std::unexpected("unclosed '[' in pattern: " + std::string(pattern));
      i = close;
    }
  }
  LabelPattern out;
  out.text_ = std::string(pattern);
  return out;
}

bool LabelPattern::matches(std::string_view label) const { return match_from(text_, 0, label, 0); }

}  // namespace fw::url
