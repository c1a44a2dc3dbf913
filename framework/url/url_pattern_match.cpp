// Matching one URL component against its compiled part list. The search
// order is that of the regular expression the URL Pattern standard builds
// from the parts (lazy segment wildcards, greedy full wildcards and greedy
// modifiers), so the groups come out as they would from that expression.
// Failed (part, position) pairs are remembered, so no input makes the
// search exponential.
#include "framework/url/url_pattern_internal.hpp"

namespace fw::url::detail {
namespace {

constexpr std::size_t kUnset = static_cast<std::size_t>(-1);

class Matcher {
 public:
  Matcher(const Component& c, std::string_view s)
      : parts_(c.parts),
        s_(s),
        n_(s.size()),
        delim_(c.options.delimiter.empty() ? -1 : static_cast<unsigned char>(c.options.delimiter[0])),
        icase_(c.options.ignore_case),
        group_of_part_(parts_.size(), kUnset) {
    std::size_t g = 0;
    for (std::size_t i = 0; i < parts_.size(); ++i)
      if (parts_[i].type != PartType::FixedText) group_of_part_[i] = g++;
    caps_.assign(g, {kUnset, kUnset});
  }

  std::optional<std::vector<std::optional<std::string>>> run() {
    if (!match(0, 0)) return std::nullopt;
    std::vector<std::optional<std::string>> out;
    out.reserve(caps_.size());
    for (const auto& [b, e] : caps_) {
      if (b == kUnset)
        out.emplace_back(std::nullopt);
      else
        out.emplace_back(std::string(s_.substr(b, e - b)));
    }
    return out;
  }

 private:
  bool lit(std::size_t pos, std::string_view t) const {
    if (pos > n_ || n_ - pos < t.size()) return false;
    if (!icase_) return s_.compare(pos, t.size(), t) == 0;
    for (std::size_t k = 0; k < t.size(); ++k) {
      char a = s_[pos + k], b = t[k];
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a | 0x20);
      if (b >= 'A' && b <= 'Z') b = static_cast<char>(b | 0x20);
      if (a != b) return false;
    }
    return true;
  }

  bool is_delim(std::size_t k) const {
    return delim_ >= 0 && static_cast<unsigned char>(s_[k]) == delim_;
  }

  // The end of the longest run that a wildcard of this kind can take from pos.
  std::size_t max_end(PartType type, std::size_t pos) const {
    if (type == PartType::FullWildcard) return n_;
    std::size_t e = pos;
    while (e < n_ && !is_delim(e)) ++e;
    return e;
  }

  // Calls k with each end of a single wildcard match from pos, in the
  // expression's order; stops at the first k that returns true.
  template <typename K>
  bool wildcard(PartType type, std::size_t pos, K&& k) {
    if (type == PartType::FullWildcard) {
      for (std::size_t e = n_ + 1; e-- > pos;)
        if (k(e)) return true;
      return false;
    }
    for (std::size_t e = pos + 1; e <= n_ && !is_delim(e - 1); ++e)
      if (k(e)) return true;
    return false;
  }

  void set_cap(std::size_t i, std::size_t b, std::size_t e) {
    caps_[group_of_part_[i]] = {b, e};
  }
  void unset_cap(std::size_t i) { caps_[group_of_part_[i]] = {kUnset, kUnset}; }

  bool match(std::size_t i, std::size_t pos) {
    if (i == parts_.size()) return pos == n_;
    const std::size_t slot = i * (n_ + 1) + pos;
    if (!failed_.empty() && failed_[slot]) return false;
    const bool ok = match_part(i, pos);
    if (!ok) {
      // Allocated on the first failure: a plain "*" never needs it.
      if (failed_.empty()) failed_.assign((parts_.size() + 1) * (n_ + 1), 0);
      failed_[slot] = 1;
    }
    return ok;
  }

  bool match_part(std::size_t i, std::size_t pos) {
    const Part& p = parts_[i];
    if (p.type == PartType::FixedText) return match_fixed(i, pos);
    const bool affixed = !p.prefix.empty() || !p.suffix.empty();
    if (!affixed) {
      switch (p.modifier) {
        case Modifier::None:
          return wildcard(p.type, pos, [&](std::size_t e) {
            set_cap(i, pos, e);
            return match(i + 1, e);
          });
        case Modifier::Optional:
          // An optional iteration that matches nothing does not count.
          if (wildcard(p.type, pos, [&](std::size_t e) {
                if (e == pos) return false;
                set_cap(i, pos, e);
                return match(i + 1, e);
              }))
            return true;
          unset_cap(i);
          return match(i + 1, pos);
        case Modifier::ZeroOrMore:
        case Modifier::OneOrMore: {
          // A repeated wildcard takes any run it could take, longest first.
          const std::size_t hi = max_end(p.type, pos);
          std::size_t lo = pos;
          if (p.modifier == Modifier::OneOrMore && p.type == PartType::SegmentWildcard) lo = pos + 1;
          for (std::size_t e = hi + 1; e-- > lo;) {
            set_cap(i, pos, e);
            if (match(i + 1, e)) return true;
          }
          return false;
        }
      }
      return false;
    }
    const bool optional = p.modifier == Modifier::Optional || p.modifier == Modifier::ZeroOrMore;
    if (lit(pos, p.prefix)) {
      const std::size_t start = pos + p.prefix.size();
      bool ok;
      if (p.modifier == Modifier::None || p.modifier == Modifier::Optional) {
        ok = wildcard(p.type, start, [&](std::size_t e) {
          if (!lit(e, p.suffix)) return false;
          set_cap(i, start, e);
          return match(i + 1, e + p.suffix.size());
        });
      } else {
        ok = repeat(i, start);
      }
      if (ok) return true;
    }
    if (!optional) return false;
    unset_cap(i);
    return match(i + 1, pos);
  }

  // A repeated affixed group, prefix already matched: the wildcard, then any
  // number of suffix+prefix+wildcard, then the suffix and the rest of the
  // pattern. Depth-first in the expression's order, with an explicit stack so
  // that a path of many segments cannot exhaust the call stack.
  bool repeat(std::size_t i, std::size_t start) {
    const Part& p = parts_[i];
    struct Frame {
      std::size_t q;       // the end whose further iterations are listed (kUnset: the first)
      std::size_t cursor;  // the next wildcard end to try
      std::size_t from;    // where this wildcard starts
      bool done;
    };
    auto first_cursor = [&](std::size_t from) {
      return p.type == PartType::FullWildcard ? n_ : from + 1;
    };
    auto next_end = [&](Frame& f) -> std::optional<std::size_t> {
      if (f.done) return std::nullopt;
      if (p.type == PartType::FullWildcard) {
        const std::size_t e = f.cursor;
        if (f.cursor == f.from)
          f.done = true;
        else
          --f.cursor;
        return e;
      }
      if (f.cursor > n_ || is_delim(f.cursor - 1)) {
        f.done = true;
        return std::nullopt;
      }
      return f.cursor++;
    };
    auto tail = [&](std::size_t q) {
      if (!lit(q, p.suffix)) return false;
      set_cap(i, start, q);
      return match(i + 1, q + p.suffix.size());
    };
    std::vector<char> failed(n_ + 1, 0);
    std::vector<Frame> stack{{kUnset, first_cursor(start), start, false}};
    while (!stack.empty()) {
      if (auto e = next_end(stack.back())) {
        if (failed[*e]) continue;
        if (lit(*e, p.suffix) && lit(*e + p.suffix.size(), p.prefix)) {
          const std::size_t from = *e + p.suffix.size() + p.prefix.size();
          stack.push_back({*e, first_cursor(from), from, false});
          continue;
        }
        if (tail(*e)) return true;
        failed[*e] = 1;
        continue;
      }
      const std::size_t q = stack.back().q;
      stack.pop_back();
      if (q == kUnset) return false;
      if (tail(q)) return true;
      failed[q] = 1;
    }
    return false;
  }

  bool match_fixed(std::size_t i, std::size_t pos) {
    const Part& p = parts_[i];
    const std::string_view t = p.value;
    switch (p.modifier) {
      case Modifier::None:
        return lit(pos, t) && match(i + 1, pos + t.size());
      case Modifier::Optional:
        if (!t.empty() && lit(pos, t) && match(i + 1, pos + t.size())) return true;
        return match(i + 1, pos);
      case Modifier::ZeroOrMore:
      case Modifier::OneOrMore: {
        if (t.empty()) return match(i + 1, pos);
        std::size_t count = 0;
        while (lit(pos + count * t.size(), t)) ++count;
        const std::size_t min = p.modifier == Modifier::OneOrMore ? 1 : 0;
        for (std::size_t k = count + 1; k-- > min;)
          if (match(i + 1, pos + k * t.size())) return true;
        return false;
      }
    }
    return false;
  }

  const std::vector<Part>& parts_;
  std::string_view s_;
  std::size_t n_;
  int delim_;
  bool icase_;
  std::vector<char> failed_;
  std::vector<std::size_t> group_of_part_;
  std::vector<std::pair<std::size_t, std::size_t>> caps_;
};

}  // namespace

std::optional<std::vector<std::optional<std::string>>> Component::exec(std::string_view input) const {
  return Matcher(*this, input).run();
}

}  // namespace fw::url::detail
