// The URL Standard's basic URL parser: one state machine over the input bytes.
// Every decision of the machine is on ASCII code points, so it walks UTF-8
// bytes; non-ASCII bytes are always percent-encoded, exactly as encoding the
// whole code point would give.
#include "framework/url/url_parser.hpp"

#include <cstddef>

#include "framework/url/host.hpp"
#include "framework/url/percent_encode.hpp"

namespace fw::url::detail {
namespace {

// Turns URL text into a Url::Record and a record back into text. basic_parse cleans the input,
// then steps an index p through a set of states, which write to the record or collect text in a
// shared buffer. The loop adds one to p after each step, so a state that wants its successor to
// see the same byte subtracts one first. Past the end the byte reads as kEof, which lets the
// current state finish its component before the loop stops. The serializers expect a record that
// is already encoded and add only delimiters.
constexpr int kEof = -1;

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}
// The letter and its mark must fill the whole segment: "C:/x" and "C|" pass, but "C:x" does not,
// because its third byte is no delimiter.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_ascii_alpha(s[0]) || (s[1] != ':' && s[1] != '|')) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Only a is folded, so lower must already be in lower case, as the literals below are.
bool ieq(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != lower[i]) return false;
  return true;
}
bool is_single_dot(std::string_view s) { return s == "." || ieq(s, "%2e"); }
// Path encoding leaves '%' alone, so an encoded dot reaches this test unchanged and has to count
// as a dot: "%2E." climbs just like "..".
bool is_double_dot(std::string_view s) {
  return s == ".." || ieq(s, ".%2e") || ieq(s, "%2e.") || ieq(s, "%2e%2e");
}

void shorten_path(Url::Record& rec) {
  auto& path = rec.path;
  if (rec.scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0]))
    return;
  if (!path.empty()) path.pop_back();
}

bool includes_credentials(const Url::Record& rec) {
  return !rec.username.empty() || !rec.password.empty();
}

// Replaces ill-formed UTF-8 by U+FFFD, as decoding the input would.
bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    // These bounds apply to the second byte only; later bytes use the full range 80 to BF. The
    // narrower ones rule out overlong forms after E0 and F0, surrogates after ED, and values above
    // U+10FFFF after F4.
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // Tested before any continuation byte is read, so a sequence cut off by the end counts as
    // ill-formed and s[i + 1] stays in range.
    if (i + len > n) return false;
    const auto c1 = static_cast<unsigned char>(s[i + 1]);
    if (c1 < lo || c1 > hi) return false;
    for (std::size_t k = 2; k < len; ++k) {
      const auto ck = static_cast<unsigned char>(s[i + k]);
      if (ck < 0x80 || ck > 0xBF) return false;
    }
    i += len;
  }
  return true;
}

// Uses the same lead-byte and second-byte bounds as is_valid_utf8. The two must agree, or text
// could be judged ill-formed and come back unrepaired.
std::string repair_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(s[i++]);
      continue;
    }
    std::size_t len = 0;
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    // Maximal subpart: take as many valid bytes as form a prefix.
    std::size_t k = 1;
    // k starts at 1, so a byte that cannot lead a sequence (len 0) is still consumed and the loop
    // advances. For E2 82 41, k stops at 2: the first two bytes become one U+FFFD, and 41 is read
    // afresh as 'A'.
    if (len) {
      for (; k < len && i + k < n; ++k) {
        const auto ck = static_cast<unsigned char>(s[i + k]);
        const unsigned l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (ck < l || ck > h) break;
      }
    }
    if (len && k == len) {
      out.append(s.substr(i, len));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    i += k;
  }
  return out;
}

// Appends input[from, stop) to out, percent-encoding what is in the set, and
// returns where it stopped: at the first byte for which `stop_at` holds, or
// at the end. Runs of plain bytes are copied at once.
template <typename Stop>
std::size_t encode_run(std::string& out, std::string_view input, std::size_t from, EncodeSet set,
                       Stop&& stop_at) {
  std::size_t i = from;
  const std::size_t n = input.size();
  while (i < n) {
    std::size_t j = i;
    while (j < n && !stop_at(input[j]) && !in_encode_set(static_cast<unsigned char>(input[j]), set))
      ++j;
    out.append(input, i, j - i);
    i = j;
    // A stop byte wins over the encode set, so a delimiter that is in both is left unread for the
    // caller instead of being encoded.
    if (i == n || stop_at(input[i])) break;
    append_encoded(out, static_cast<unsigned char>(input[i]), set);
    ++i;
  }
  return i;
}

}  // namespace

// The length picks the candidates, so at most two comparisons are made. Matching is
// case-sensitive; the Scheme state lowercases its buffer before asking.
bool is_special_scheme(std::string_view s) {
  switch (s.size()) {
    case 2:
      return s == "ws";
    case 3:
      return s == "ftp" || s == "wss";
    case 4:
      return s == "http" || s == "file";
    case 5:
      return s == "https";
    default:
      return false;
  }
}

// "file" is special but has no default port, so it gives nullopt just as an unknown scheme does.
std::optional<std::uint16_t> default_port(std::string_view s) {
  if (s == "http" || s == "ws") return 80;
  if (s == "https" || s == "wss") return 443;
  if (s == "ftp") return 21;
  return std::nullopt;
}

bool basic_parse(std::string_view raw, const Url::Record* base, Url::Record& url,
                 std::optional<State> state_override) {
  // Input clean-up: trim C0 controls and spaces (not for overrides), drop
  // tabs and newlines, repair ill-formed UTF-8.
  std::string storage;
  // Views the caller's bytes until a clean-up step has to change them. From then on it views
  // storage, which therefore has to live as long as the loop below.
  std::string_view input = raw;
  if (!state_override) {
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20)
      input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20)
      input.remove_suffix(1);
  }
  bool has_high = false, has_tab = false;
  for (char ch : input) {
    has_high |= static_cast<unsigned char>(ch) >= 0x80;
    has_tab |= ch == '\t' || ch == '\n' || ch == '\r';
  }
  if (has_tab) {
    storage.reserve(input.size());
    for (char ch : input)
      if (ch != '\t' && ch != '\n' && ch != '\r') storage.push_back(ch);
    input = storage;
  }
  if (has_high && !is_valid_utf8(input)) {
    // input may already view storage here. The repaired text is built as a separate string before
    // the assignment, and the view must be renewed straight after it because the old bytes are
    // gone.
    storage = repair_utf8(input);
    input = storage;
  }

  State state = state_override.value_or(State::SchemeStart);
  std::string buffer;
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  // Signed, because p drops to -1 when a state steps back from the first byte.
  const auto n = static_cast<std::ptrdiff_t>(input.size());
  // The cast to unsigned char makes high bytes 128 to 255, so none of them can be mistaken for
  // kEof.
  auto at = [&](std::ptrdiff_t i) -> int {
    return i >= 0 && i < n ? static_cast<unsigned char>(input[static_cast<std::size_t>(i)]) : kEof;
  };
  auto remaining = [&](std::ptrdiff_t p) {
    return p + 1 < n ? input.substr(static_cast<std::size_t>(p + 1)) : std::string_view{};
  };
  auto rest_from = [&](std::ptrdiff_t p) {
    return p < n ? input.substr(static_cast<std::size_t>(p)) : std::string_view{};
  };
  // Mirrors url.scheme and must be refreshed wherever a state assigns the scheme. It decides
  // whether a backslash counts as a slash, how the host is parsed and which set encodes the query.
  bool special = is_special_scheme(url.scheme);

  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = at(p);
    switch (state) {
      case State::SchemeStart:
        if (is_ascii_alpha(c)) {
          buffer.push_back(ascii_lower(static_cast<char>(c)));
          state = State::Scheme;
        } else if (!state_override) {
          // The byte is handed on unread. For empty input p becomes -1, the loop brings it back to
          // 0, and NoScheme sees kEof.
          state = State::NoScheme;
          --p;
        } else {
          return false;
        }
        break;

      case State::Scheme:
        if (c != kEof && (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' ||
                          c == '.')) {
          buffer.push_back(ascii_lower(static_cast<char>(c)));
        } else if (c == ':') {
          if (state_override) {
            // A scheme override may not switch between special and non-special schemes, give
            // "file" credentials or a port, or move a file URL with an empty host to another
            // scheme. These cases return true with the record unchanged, so they look like a
            // change that was ignored, not like a failure.
            const bool buffer_special = is_special_scheme(buffer);
            if (special != buffer_special) return true;
            if ((includes_credentials(url) || url.port) && buffer == "file") return true;
            if (url.scheme == "file" && url.host && url.host->empty()) return true;
          }
          url.scheme = std::move(buffer);
          // A moved-from string has unspecified content, so it is emptied before a later state
          // appends to it.
          buffer.clear();
          special = is_special_scheme(url.scheme);
          if (state_override) {
            // The kept port may be the default of the new scheme: changing http with port 443 to
            // https drops the port.
            if (url.port && url.port == default_port(url.scheme)) url.port.reset();
            return true;
          }
          // Tested first because "file" is special too and would otherwise be sent to the
          // authority states.
          if (url.scheme == "file") {
            state = State::File;
          } else if (special && base && base->scheme == url.scheme) {
            state = State::SpecialRelativeOrAuthority;
          } else if (special) {
            state = State::SpecialAuthoritySlashes;
          } else if (at(p + 1) == '/') {
            state = State::PathOrAuthority;
            ++p;
          } else {
            // No slash follows the colon, as in "mailto:a", so the path is a single opaque string.
            // OpaquePath appends to path[0], which must exist before that state runs.
            url.opaque_path = true;
            url.path.assign(1, std::string{});
            state = State::OpaquePath;
          }
        } else if (!state_override) {
          // The text looked like a scheme but had no colon, as in "foo/bar". Everything is read
          // again as a relative reference; p = -1 becomes 0 after the loop's increment.
          buffer.clear();
          state = State::NoScheme;
          p = -1;
        } else {
          return false;
        }
        break;

      case State::NoScheme:
        // Without a base nothing relative can be resolved, and against an opaque path only a
        // fragment can. The states that follow dereference base for Relative and rely on this
        // test, or on the one in Scheme, for it to be present.
        if (!base || (base->opaque_path && c != '#')) return false;
        if (base->opaque_path && c == '#') {
          url.scheme = base->scheme;
          special = is_special_scheme(url.scheme);
          url.path = base->path;
          url.opaque_path = true;
          url.query = base->query;
          url.fragment.emplace();
          state = State::Fragment;
        } else if (base->scheme != "file") {
          state = State::Relative;
          --p;
        } else {
          state = State::File;
          --p;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && at(p + 1) == '/') {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::Relative;
          --p;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::Relative:
        url.scheme = base->scheme;
        special = is_special_scheme(url.scheme);
        if (c == '/' || (special && c == '\\')) {
          state = State::RelativeSlash;
        } else {
          // Everything but the fragment comes from base, then the byte decides what stays. At the
          // end all of it does, '?' starts a new query, and '#' only adds a fragment. Other bytes
          // drop the query and the last segment, so "c" against "/a/b?q" gives "/a/c".
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query.emplace();
            state = State::Query;
          } else if (c == '#') {
            url.fragment.emplace();
            state = State::Fragment;
          } else if (c != kEof) {
            url.query.reset();
            shorten_path(url);
            state = State::Path;
            --p;
          }
        }
        break;

      case State::RelativeSlash:
        if (special && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::Authority;
        } else {
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          state = State::Path;
          --p;
        }
        break;

      case State::SpecialAuthoritySlashes:
        if (c == '/' && at(p + 1) == '/') {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::SpecialAuthorityIgnoreSlashes;
          --p;
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p;
        }
        break;

      case State::Authority:
        if (c == '@') {
          // An earlier '@' turns out to belong to the credentials and is put back in encoded form.
          // For "a@b@h", the first '@' stores the username "a"; at the second the buffer "b"
          // becomes "%40b", which makes the username "a%40b".
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char ch : buffer) {
            // Only the first colon separates username from password. Later ones, even after
            // another '@', are part of the password and get encoded.
            if (ch == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_encoded(password_token_seen ? url.password : url.username,
                           static_cast<unsigned char>(ch), EncodeSet::Userinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return false;
          // Goes back to the start of the buffered text, which was the host after all. In
          // "user@host/" with p at 9 and "host" buffered, p becomes 9 - 5 = 4, and the loop moves
          // it to 5, the 'h'.
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::Host;
        } else {
          // Takes everything up to the next delimiter in one go and leaves p on the last byte
          // taken, so that the loop's increment lands on the delimiter.
          std::ptrdiff_t j = p;
          while (j < n) {
            const char ch = input[static_cast<std::size_t>(j)];
            if (ch == '@' || ch == '/' || ch == '?' || ch == '#' || (special && ch == '\\')) break;
            ++j;
          }
          buffer.append(input, static_cast<std::size_t>(p), static_cast<std::size_t>(j - p));
          p = j - 1;
        }
        break;

      case State::Host:
      case State::Hostname:
        if (state_override && url.scheme == "file") {
          --p;
          state = State::FileHost;
        } else if (c == ':' && !inside_brackets) {
          // Colons inside brackets are part of an IPv6 address, so in "[::1]:80" only the colon
          // after ']' gets here.
          if (buffer.empty()) return false;
          if (state_override == State::Hostname) return false;
          auto host = parse_host(buffer, !special);
          if (!host) return false;
          url.host = std::move(*host);
          buffer.clear();
          state = State::Port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          --p;
          if (special && buffer.empty()) return false;
          // An override may not empty the host while credentials or a port still depend on it.
          if (state_override && buffer.empty() && (includes_credentials(url) || url.port))
            return false;
          auto host = parse_host(buffer, !special);
          if (!host) return false;
          url.host = std::move(*host);
          buffer.clear();
          state = State::PathStart;
          if (state_override) return true;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::Port:
        if (is_ascii_digit(c)) {
          buffer.push_back(static_cast<char>(c));
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\') ||
                   state_override) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char ch : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(ch - '0');
              // Checked after each digit, so port is at most 65535 before the next multiplication
              // and cannot wrap. Leading zeros do no harm: "00080" gives 80.
              if (port > 65535) return false;
            }
            const auto def = default_port(url.scheme);
            if (def && *def == port)
              url.port.reset();
            else
              url.port = static_cast<std::uint16_t>(port);
            buffer.clear();
            if (state_override) return true;
          }
          // Digits would have returned true above, so an override that gets here has read none.
          if (state_override) return false;
          state = State::PathStart;
          --p;
        } else {
          return false;
        }
        break;

      case State::File:
        url.scheme = "file";
        special = true;
        url.host.emplace();
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base && base->scheme == "file") {
          url.host = base->host;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query.emplace();
            state = State::Query;
          } else if (c == '#') {
            url.fragment.emplace();
            state = State::Fragment;
          } else if (c != kEof) {
            url.query.reset();
            if (!starts_with_windows_drive_letter(rest_from(p)))
              shorten_path(url);
            else
              url.path.clear();
            state = State::Path;
            --p;
          }
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          if (base && base->scheme == "file") {
            url.host = base->host;
            if (!starts_with_windows_drive_letter(rest_from(p)) && !base->path.empty() &&
                is_normalized_windows_drive_letter(base->path[0]))
              url.path.push_back(base->path[0]);
          }
          state = State::Path;
          --p;
        }
        break;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (!state_override && is_windows_drive_letter(buffer)) {
            state = State::Path;
          } else if (buffer.empty()) {
            url.host.emplace();
            if (state_override) return true;
            state = State::PathStart;
          } else {
            auto host = parse_host(buffer, false);
            if (!host) return false;
            // For file URLs "localhost" and an empty host are the same, so just the empty form is
            // stored.
            if (*host == "localhost") host->clear();
            url.host = std::move(*host);
            if (state_override) return true;
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::PathStart:
        if (special) {
          state = State::Path;
          if (c != '/' && c != '\\') --p;
        } else if (!state_override && c == '?') {
          url.query.emplace();
          state = State::Query;
        } else if (!state_override && c == '#') {
          url.fragment.emplace();
          state = State::Fragment;
        } else if (c != kEof) {
          state = State::Path;
          if (c != '/') --p;
        } else if (state_override && !url.host) {
          url.path.emplace_back();
        }
        break;

      case State::Path: {
        const bool slash = c == '/' || (special && c == '\\');
        if (c == kEof || slash || (!state_override && (c == '?' || c == '#'))) {
          // A dot segment that ends the path leaves an empty segment behind to keep the trailing
          // slash: "/a/b/.." pops b, adds "" and gives "/a/". In "/a/./b" the slash follows the
          // dot, so nothing is added.
          if (is_double_dot(buffer)) {
            shorten_path(url);
            if (!slash) url.path.emplace_back();
          } else if (is_single_dot(buffer)) {
            if (!slash) url.path.emplace_back();
          } else {
            // Only the first segment of a file path can be a drive letter, and '|' is stored as
            // ':' so that shorten_path recognizes it later.
            if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer))
              buffer[1] = ':';
            url.path.push_back(std::move(buffer));
          }
          buffer.clear();
          if (c == '?') {
            url.query.emplace();
            state = State::Query;
          } else if (c == '#') {
            url.fragment.emplace();
            state = State::Fragment;
          }
        } else {
          // With an override the text is a path alone, so '?' and '#' do not end it and are
          // encoded instead.
          const bool stop_qf = !state_override;
          const std::size_t j = encode_run(
              buffer, input, static_cast<std::size_t>(p), EncodeSet::Path, [&](char ch) {
                return ch == '/' || (special && ch == '\\') || (stop_qf && (ch == '?' || ch == '#'));
              });
          // The byte at p was no stop byte, so j lies beyond p and progress is certain. The loop's
          // increment lands on j.
          p = static_cast<std::ptrdiff_t>(j) - 1;
        }
        break;
      }

      case State::OpaquePath:
        if (c == '?') {
          url.query.emplace();
          state = State::Query;
        } else if (c == '#') {
          url.fragment.emplace();
          state = State::Fragment;
        } else if (c == ' ') {
          // A space right before '?' or '#' is encoded so that it is not lost as a trailing space
          // if the query and fragment are removed later. Of two spaces in "a  #b" only the second
          // changes, giving "a %20#b".
          const auto rest = remaining(p);
          if (!rest.empty() && (rest[0] == '?' || rest[0] == '#'))
            url.path[0] += "%20";
          else
            url.path[0].push_back(' ');
        } else if (c != kEof) {
          append_encoded(url.path[0], static_cast<unsigned char>(c), EncodeSet::C0Control);
        }
        break;

      case State::Query:
        // The encoding is UTF-8, so the query can be encoded as it is read.
        if (!url.query) url.query.emplace();
        if ((!state_override && c == '#') || c == kEof) {
          if (c == '#') {
            url.fragment.emplace();
            state = State::Fragment;
          }
        } else {
          // An override supplies a query alone, so '#' is encoded as data. For special schemes the
          // set also covers the apostrophe.
          const bool stop_hash = !state_override;
          const std::size_t j =
              encode_run(*url.query, input, static_cast<std::size_t>(p),
                         special ? EncodeSet::SpecialQuery : EncodeSet::Query,
                         [&](char ch) { return stop_hash && ch == '#'; });
          p = static_cast<std::ptrdiff_t>(j) - 1;
        }
        break;

      case State::Fragment:
        if (c != kEof) {
          if (!url.fragment) url.fragment.emplace();
          const std::size_t j = encode_run(*url.fragment, input, static_cast<std::size_t>(p),
                                           EncodeSet::Fragment, [](char) { return false; });
          p = static_cast<std::ptrdiff_t>(j) - 1;
        }
        break;
    }
    // Tested after the switch, so the current state has handled kEof by now. If it stepped back, p
    // is below n and the next state gets its turn at the end as well.
    if (p >= n) break;
  }
  return true;
}

std::string serialize_path(const Url::Record& rec) {
  if (rec.opaque_path) return rec.path.empty() ? std::string{} : rec.path[0];
  std::string out;
  for (const auto& seg : rec.path) {
    out.push_back('/');
    out += seg;
  }
  return out;
}

std::string serialize(const Url::Record& rec, bool exclude_fragment) {
  std::string out;
  // An upper bound, so the string grows only once: 3 for "://", 2 for ':' and '@', and 6 for ':'
  // with five port digits. Without a host, the unused part covers the "/." added below.
  std::size_t size = rec.scheme.size() + 3 + rec.username.size() + rec.password.size() + 2 +
                     (rec.host ? rec.host->size() : 0) + 6 + (rec.query ? rec.query->size() + 1 : 0) +
                     (rec.fragment ? rec.fragment->size() + 1 : 0);
  for (const auto& seg : rec.path) size += seg.size() + 1;
  out.reserve(size);
  out += rec.scheme;
  out.push_back(':');
  if (rec.host) {
    out += "//";
    if (includes_credentials(rec)) {
      out += rec.username;
      if (!rec.password.empty()) {
        out.push_back(':');
        out += rec.password;
      }
      out.push_back('@');
    }
    out += *rec.host;
    if (rec.port) {
      out.push_back(':');
      out += std::to_string(*rec.port);
    }
  }
  if (rec.opaque_path) {
    if (!rec.path.empty()) out += rec.path[0];
  } else {
    if (!rec.host && rec.path.size() > 1 && rec.path[0].empty()) out += "/.";
    for (const auto& seg : rec.path) {
      out.push_back('/');
      out += seg;
    }
  }
  if (rec.query) {
    out.push_back('?');
    out += *rec.query;
  }
  if (!exclude_fragment && rec.fragment) {
    out.push_back('#');
    out += *rec.fragment;
  }
  return out;
}

}  // namespace fw::url::detail
