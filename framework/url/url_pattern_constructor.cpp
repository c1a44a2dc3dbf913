// The URL pattern constructor-string parser: splits "https://*.host/path?q#h"
// into component pattern strings.
#include "framework/url/url_pattern_internal.hpp"

namespace fw::url::detail {
namespace {

enum class PState : std::uint8_t {
  Init,
  Protocol,
  Authority,
  Username,
  Password,
  Hostname,
  Port,
  Pathname,
  Search,
  Hash,
  Done,
};

// Walks the token list once per component boundary, slicing the input between separators. Init and
// Authority look ahead for the character that settles what the text is, then rewind and read the
// same tokens again in the state chosen. run() moves the result out, so an object serves for one
// run.
class ConstructorParser {
 public:
  ConstructorParser(std::string_view input, std::vector<Token> tokens)
      : input_(input), tokens_(std::move(tokens)) {}

  std::expected<UrlPatternInit, std::string> run() {
    while (index_ < tokens_.size()) {
      // Reset on each pass, because rewind() and change_state() set it to 0 after placing index_
      // themselves; a further step would skip a token.
      increment_ = 1;
      if (tokens_[index_].type == TokenType::End) {
        // No ":" settled a protocol, so the text is relative. It is read again from the start as a
        // hash, a search or else a pathname; an empty input thus ends with an empty pathname.
        if (state_ == PState::Init) {
          rewind();
          if (is_hash_prefix()) {
            change_state(PState::Hash, 1);
          } else if (is_search_prefix()) {
            change_state(PState::Search, 1);
          } else {
            change_state(PState::Pathname, 0);
          }
          index_ += increment_;
          continue;
        }
        if (state_ == PState::Authority) {
          rewind();
          state_ = PState::Hostname;
          index_ += increment_;
          continue;
        }
        change_state(PState::Done, 0);
        break;
      }
      // Separators inside "{...}" belong to the group and must not split components, so tokens are
      // skipped until the depth is back at zero.
      if (is_group_open()) {
        ++group_depth_;
        index_ += increment_;
        continue;
      }
      if (group_depth_ > 0) {
        if (is_group_close()) {
          --group_depth_;
        } else {
          index_ += increment_;
          continue;
        }
      }
      switch (state_) {
        case PState::Init:
          if (is_char(index_, ":")) {
            rewind();
            state_ = PState::Protocol;
          }
          break;
        case PState::Protocol:
          if (is_char(index_, ":")) {
            // Must run before change_state(), which moves the component start that the protocol
            // text is cut from and may need the flag for a default pathname.
            if (!compute_special_scheme_flag()) return std::unexpected(error_);
            PState next = PState::Pathname;
            std::size_t skip = 1;
            // "//" always leads to an authority. Without it a special scheme still does, so
            // "https:host" has a hostname, while "data:text" goes straight to the pathname.
            if (is_char(index_ + 1, "/") && is_char(index_ + 2, "/")) {
              next = PState::Authority;
              skip = 3;
            } else if (special_scheme_) {
              next = PState::Authority;
            }
            change_state(next, skip);
          }
          break;
        case PState::Authority:
          if (is_char(index_, "@")) {
            rewind();
            state_ = PState::Username;
          } else if (is_char(index_, "/") || is_search_prefix() || is_hash_prefix()) {
            rewind();
            state_ = PState::Hostname;
          }
          break;
        case PState::Username:
          if (is_char(index_, ":")) {
            change_state(PState::Password, 1);
          } else if (is_char(index_, "@")) {
            change_state(PState::Hostname, 1);
          }
          break;
        case PState::Password:
          if (is_char(index_, "@")) change_state(PState::Hostname, 1);
          break;
        case PState::Hostname:
          // A ":" within brackets is part of an IPv6 address: in "[::1]:8080" only the last one
          // starts the port.
          if (is_char(index_, "[")) {
            ++ipv6_depth_;
          } else if (is_char(index_, "]")) {
            --ipv6_depth_;
          } else if (is_char(index_, ":") && ipv6_depth_ == 0) {
            change_state(PState::Port, 1);
          } else if (is_char(index_, "/")) {
            // Skips nothing, so the slash stays as the first character of the pathname.
            change_state(PState::Pathname, 0);
          } else if (is_search_prefix()) {
            change_state(PState::Search, 1);
          } else if (is_hash_prefix()) {
            change_state(PState::Hash, 1);
          }
          break;
        case PState::Port:
          if (is_char(index_, "/")) {
            change_state(PState::Pathname, 0);
          } else if (is_search_prefix()) {
            change_state(PState::Search, 1);
          } else if (is_hash_prefix()) {
            change_state(PState::Hash, 1);
          }
          break;
        case PState::Pathname:
          if (is_search_prefix()) {
            change_state(PState::Search, 1);
          } else if (is_hash_prefix()) {
            change_state(PState::Hash, 1);
          }
          break;
        case PState::Search:
          if (is_hash_prefix()) change_state(PState::Hash, 1);
          break;
        case PState::Hash:
        case PState::Done:
          break;
      }
      index_ += increment_;
    }
    // A pattern that names a host but no port means the default port. Left absent, the port would
    // compile to "*" and accept any.
    if (result_.hostname && !result_.port) result_.port = std::string{};
    return std::move(result_);
  }

 private:
  // Clamps lookahead past the end to the last token, so the "//" test near the end of the input
  // stays within the list. The list must not be empty.
  const Token& safe_token(std::size_t i) const {
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }
  bool is_char(std::size_t i, std::string_view value) const {
    const Token& t = safe_token(i);
    if (t.value != value) return false;
    return t.type == TokenType::Char || t.type == TokenType::EscapedChar ||
           t.type == TokenType::InvalidChar;
  }
  // A "?" can start the search or make the item before it optional. In "/path?q" it follows a
  // plain character and starts the search; in "/:id?" it follows a name and is a modifier.
  // Escaping it, as in "/:id\?q", makes it a separator again.
  bool is_search_prefix() const {
    if (is_char(index_, "?")) return true;
    if (tokens_[index_].value != "?") return false;
    if (index_ == 0) return true;
    const Token& prev = safe_token(index_ - 1);
    return !(prev.type == TokenType::Name || prev.type == TokenType::Regexp ||
             prev.type == TokenType::Close || prev.type == TokenType::Asterisk);
  }
  bool is_hash_prefix() const { return is_char(index_, "#"); }
  bool is_group_open() const { return tokens_[index_].type == TokenType::Open; }
  bool is_group_close() const { return tokens_[index_].type == TokenType::Close; }

  void rewind() {
    index_ = component_start_;
    increment_ = 0;
  }

  // Cuts from the original input instead of joining token values, so that braces, colons and
  // escapes survive for the later compilation.
  std::string component_string() const {
    const Token& t = tokens_[index_];
    const Token& start = safe_token(component_start_);
    return std::string(input_.substr(start.index, t.index - start.index));
  }

  // States without a component of their own give nullptr, and leaving them records nothing.
  std::optional<std::string>* field(PState s) {
    switch (s) {
      case PState::Protocol:
        return &result_.protocol;
      case PState::Username:
        return &result_.username;
      case PState::Password:
        return &result_.password;
      case PState::Hostname:
        return &result_.hostname;
      case PState::Port:
        return &result_.port;
      case PState::Pathname:
        return &result_.pathname;
      case PState::Search:
        return &result_.search;
      case PState::Hash:
        return &result_.hash;
      default:
        return nullptr;
    }
  }

  // Stores the finished component before the indexes move, then fills in those that were jumped
  // over, and finally starts the next component after the separator.
  void change_state(PState next, std::size_t skip) {
    if (auto* f = field(state_)) *f = component_string();
    // Components before a relative start stay absent, so a base URL can supply them, and those
    // after the end of the text stay absent as well.
    if (state_ != PState::Init && next != PState::Done) {
      const bool before_host = state_ == PState::Protocol || state_ == PState::Authority ||
                               state_ == PState::Username || state_ == PState::Password;
      const bool before_path = before_host || state_ == PState::Hostname || state_ == PState::Port;
      if (before_host &&
          (next == PState::Port || next == PState::Pathname || next == PState::Search ||
           next == PState::Hash) &&
          !result_.hostname)
        result_.hostname = std::string{};
      if (before_path && (next == PState::Search || next == PState::Hash) && !result_.pathname)
        result_.pathname.emplace(special_scheme_ ? 1 : 0, '/');
      if ((before_path || state_ == PState::Pathname) && next == PState::Hash && !result_.search)
        result_.search = std::string{};
    }
    state_ = next;
    index_ += skip;
    component_start_ = index_;
    increment_ = 0;
  }

  // The protocol may itself be a pattern, such as "http{s}?", so it is compiled and matched
  // against the special schemes instead of compared as text. On failure the message is left in
  // error_ for run() to return.
  bool compute_special_scheme_flag() {
    auto component = compile_component(component_string(), canonicalize_protocol, PatternOptions{});
    if (!component) {
      error_ = component.error();
      return false;
    }
    special_scheme_ = protocol_component_matches_special_scheme(*component);
    return true;
  }

  std::string_view input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  std::size_t component_start_ = 0;
  std::size_t index_ = 0;
  std::size_t increment_ = 1;
  int group_depth_ = 0;
  int ipv6_depth_ = 0;
  bool special_scheme_ = false;
  PState state_ = PState::Init;
  std::string error_;
};

}  // namespace

std::expected<UrlPatternInit, std::string> parse_constructor_string_impl(std::string_view input) {
  // Lenient tokenizing keeps characters that are not valid pattern syntax as tokens, which the
  // separators of a URL need.
  auto tokens = tokenize(input, TokenizePolicy::Lenient);
  if (!tokens) return std::unexpected(tokens.error());
  return ConstructorParser(input, std::move(*tokens)).run();
}

}  // namespace fw::url::detail
