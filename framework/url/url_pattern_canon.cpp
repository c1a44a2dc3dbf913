// Canonicalisation of URL pattern component values through the URL parser,
// and the processing of a pattern's (or an input's) component dictionary.
#include "framework/url/percent_encode.hpp"
#include "framework/url/url_parser.hpp"
#include "framework/url/url_pattern_internal.hpp"

namespace fw::url::detail {
namespace {

std::unexpected<std::string> invalid(const char* component, std::string_view value) {
  return std::unexpected(std::string("invalid ") + component + " \"" + std::string(value) + "\"");
}

// The setters below start from a record with a special scheme and a host, so a hostname, path,
// query or fragment is parsed by the rules for special URLs.
Url::Record dummy_url() {
  Url::Record rec;
  rec.scheme = "https";
  rec.host = "dummy.invalid";
  return rec;
}

}  // namespace

Canon canonicalize_protocol(std::string_view value) {
  // An empty scheme would leave "://dummy.invalid/", which has no scheme and no base to resolve
  // against, so the empty value is answered before the parser runs.
  if (value.empty()) return std::string{};
  Url::Record rec;
  // The value is parsed as the start of a whole URL, and the scheme is read back as the parser
  // stored it: "HTTP" comes out as "http".
  const std::string input = std::string(value) + "://dummy.invalid/";
  if (!basic_parse(input, nullptr, rec)) return invalid("protocol", value);
  return rec.scheme;
}

Canon canonicalize_username(std::string_view value) {
  std::string out;
  append_encoded(out, value, EncodeSet::Userinfo);
  return out;
}

Canon canonicalize_password(std::string_view value) {
  std::string out;
  append_encoded(out, value, EncodeSet::Userinfo);
  return out;
}

Canon canonicalize_hostname(std::string_view value) {
  if (value.empty()) return std::string{};
  Url::Record rec = dummy_url();
  if (!basic_parse(value, nullptr, rec, State::Hostname)) return invalid("hostname", value);
  return rec.host.value_or("");
}

// Checks and lower-cases one character at a time without parsing an address, so a fragment such as
// "[2001:DB8:" passes and becomes "[2001:db8:".
Canon canonicalize_ipv6_hostname(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (!is_ascii_hex(c) && c != '[' && c != ']' && c != ':') return invalid("IPv6 hostname", value);
    out.push_back(ascii_lower(c));
  }
  return out;
}

Canon canonicalize_port(std::string_view value, std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string{};
  Url::Record rec;
  // The scheme decides which port is the default. The URL parser leaves a default port unset, so
  // "443" with "https" yields an empty string while "8443" yields "8443".
  if (protocol) rec.scheme = std::string(*protocol);
  if (!basic_parse(value, nullptr, rec, State::Port)) return invalid("port", value);
  return rec.port ? std::to_string(*rec.port) : std::string{};
}

Canon canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string{};
  const bool leading_slash = value.front() == '/';
  // The parser gives every path a leading slash, so a value without one gets "/-" in front and
  // loses those two characters afterwards. The "-" keeps a leading dot segment from being
  // resolved: ".." is parsed as "/-..", which is an ordinary segment, and comes back as "..".
  std::string modified = leading_slash ? std::string{} : std::string("/-");
  modified += value;
  Url::Record rec = dummy_url();
  if (!basic_parse(modified, nullptr, rec, State::PathStart)) return invalid("pathname", value);
  std::string result = serialize_path(rec);
  if (!leading_slash) result.erase(0, 2);
  return result;
}

Canon canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string{};
  Url::Record rec;
  rec.opaque_path = true;
  // An opaque path is held as a single string in the path list, so that one element has to exist
  // before parsing starts in the OpaquePath state.
  rec.path.assign(1, std::string{});
  if (!basic_parse(value, nullptr, rec, State::OpaquePath)) return invalid("pathname", value);
  return serialize_path(rec);
}

Canon canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string{};
  Url::Record rec = dummy_url();
  // Parsing starts past the "?", so the query is made present and empty here, ready to receive the
  // text.
  rec.query.emplace();
  if (!basic_parse(value, nullptr, rec, State::Query)) return invalid("search", value);
  return rec.query.value_or("");
}

Canon canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string{};
  Url::Record rec = dummy_url();
  rec.fragment.emplace();
  if (!basic_parse(value, nullptr, rec, State::Fragment)) return invalid("hash", value);
  return rec.fragment.value_or("");
}

namespace {

// Text taken from a base URL is literal. In a pattern it is escaped so that characters such as "*"
// or ":" in the base do not turn into wildcards or group names.
std::string base_string(std::string_view input, InitType type) {
  if (type != InitType::Pattern) return std::string(input);
  return escape_pattern_string(input);
}

// Decides whether a pathname stands alone or is joined to the base path. A pattern may also open
// with an escaped or grouped slash, so "\/a" and "{/a}" count as absolute there, but not for a URL
// input. The size test guards the read of the second character.
bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::Url) return false;
  if (input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

}  // namespace

// Builds a new dictionary in three layers: empty defaults if asked for, then values inherited from
// the base URL, then the given components, which overwrite both. Pattern values are copied with
// their syntax intact, whereas Url values are canonicalised. The first failure ends the call with
// its error text. The result's own base_url stays unset, since the base has been used up here.
std::expected<UrlPatternInit, std::string> process_init(const UrlPatternInit& init, InitType type,
                                                        bool defaults_empty) {
  UrlPatternInit result;
  // With defaults, an absent component becomes an empty string; without them it stays nullopt, so
  // the caller can still tell it was not given.
  if (defaults_empty) {
    result.protocol = result.username = result.password = result.hostname = result.port =
        result.pathname = result.search = result.hash = std::string{};
  }
  std::optional<Url::Record> base;
  if (init.base_url) {
    Url::Record rec;
    if (!basic_parse(*init.base_url, nullptr, rec))
      return std::unexpected("invalid base URL \"" + *init.base_url + "\"");
    base = std::move(rec);
    // The flags are read from the input and not from the result, which may already hold defaults.
    // A component is inherited only if nothing more significant was given: with just a pathname,
    // the protocol, hostname and port come from the base, but its query and fragment do not.
    const bool p = init.protocol.has_value(), h = init.hostname.has_value(),
               po = init.port.has_value(), u = init.username.has_value(),
               pw = init.password.has_value(), pa = init.pathname.has_value(),
               s = init.search.has_value();
    if (!p) result.protocol = base_string(base->scheme, type);
    // Credentials in the base URL are passed on to a URL input but not to a pattern, so they do
    // not narrow what the pattern accepts.
    if (type != InitType::Pattern && !p && !h && !po && !u)
      result.username = base_string(base->username, type);
    if (type != InitType::Pattern && !p && !h && !po && !u && !pw)
      result.password = base_string(base->password, type);
    if (!p && !h) result.hostname = base_string(base->host.value_or(""), type);
    // A base without an explicit port gives a present but empty port, which differs from an absent
    // one: absent compiles to "*". Digits need no escaping.
    if (!p && !h && !po) result.port = base->port ? std::to_string(*base->port) : std::string{};
    if (!p && !h && !po && !pa) result.pathname = base_string(serialize_path(*base), type);
    if (!p && !h && !po && !pa && !s) result.search = base_string(base->query.value_or(""), type);
    if (!p && !h && !po && !pa && !s && !init.hash)
      result.hash = base_string(base->fragment.value_or(""), type);
  }
  const bool pattern = type == InitType::Pattern;
  auto apply = [&](std::optional<std::string>& field, const Canon& value) -> bool {
    if (!value) return false;
    field = *value;
    return true;
  };
  std::string error;
  if (init.protocol) {
    std::string_view v = *init.protocol;
    // One trailing ":" is accepted and dropped, so "https:" and "https" mean the same.
    if (!v.empty() && v.back() == ':') v.remove_suffix(1);
    if (!apply(result.protocol, pattern ? Canon(std::string(v)) : canonicalize_protocol(v)))
      return std::unexpected(canonicalize_protocol(v).error());
  }
  if (init.username) {
    auto v = pattern ? Canon(*init.username) : canonicalize_username(*init.username);
    if (!apply(result.username, v)) return std::unexpected(v.error());
  }
  if (init.password) {
    auto v = pattern ? Canon(*init.password) : canonicalize_password(*init.password);
    if (!apply(result.password, v)) return std::unexpected(v.error());
  }
  if (init.hostname) {
    auto v = pattern ? Canon(*init.hostname) : canonicalize_hostname(*init.hostname);
    if (!apply(result.hostname, v)) return std::unexpected(v.error());
  }
  if (init.port) {
    // This has to come after the protocol step, because the default port is judged by the
    // resulting protocol, whether that was given or inherited.
    auto v = pattern ? Canon(*init.port)
                     : canonicalize_port(*init.port, result.protocol
                                                         ? std::optional<std::string_view>(*result.protocol)
                                                         : std::nullopt);
    if (!apply(result.port, v)) return std::unexpected(v.error());
  }
  if (init.pathname) {
    result.pathname = *init.pathname;
    // A relative pathname replaces what follows the last slash of the base path: "c" against
    // "/a/b" keeps "/a/" and gives "/a/c". An opaque base path has no segments to join to, so the
    // value is then left alone.
    if (base && !base->opaque_path && !is_absolute_pathname(*result.pathname, type)) {
      const std::string base_path = base_string(serialize_path(*base), type);
      const auto slash = base_path.rfind('/');
      if (slash != std::string::npos)
        result.pathname = base_path.substr(0, slash + 1) + *result.pathname;
    }
    if (!pattern) {
      // An empty or special scheme gets a segmented path. With another scheme, such as "data", the
      // text is treated as opaque.
      const std::string proto = result.protocol.value_or("");
      auto v = proto.empty() || is_special_scheme(proto) ? canonicalize_pathname(*result.pathname)
                                                         : canonicalize_opaque_pathname(*result.pathname);
      if (!apply(result.pathname, v)) return std::unexpected(v.error());
    }
  }
  if (init.search) {
    std::string_view v = *init.search;
    if (!v.empty() && v.front() == '?') v.remove_prefix(1);
    auto c = pattern ? Canon(std::string(v)) : canonicalize_search(v);
    if (!apply(result.search, c)) return std::unexpected(c.error());
  }
  if (init.hash) {
    std::string_view v = *init.hash;
    if (!v.empty() && v.front() == '#') v.remove_prefix(1);
    auto c = pattern ? Canon(std::string(v)) : canonicalize_hash(v);
    if (!apply(result.hash, c)) return std::unexpected(c.error());
  }
  return result;
}

}  // namespace fw::url::detail
