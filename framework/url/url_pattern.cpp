// URL patterns: compiling the eight components and matching URLs against
// them.
#include "framework/url/url_pattern.hpp"

#include <array>

#include "framework/url/url_parser.hpp"
#include "framework/url/url_pattern_internal.hpp"

namespace fw::url {

// Compiles a pattern into eight components and matches URLs against them one by one. Both compile
// overloads end in the one that takes a UrlPatternInit, which normalizes the fields, fills in
// wildcards and compiles each field with its own canonicalizer and options. The exec overloads
// reduce their argument to the same eight plain strings, and match succeeds only if every
// component accepts its string. Patterns and inputs have to be normalized alike for this to work,
// for example in leaving out default ports.
const char* const kRegexpGroupsUnsupported =
    "regular-expression groups \"(...)\" are not supported in URL patterns";

using detail::Component;
using detail::PatternOptions;

struct UrlPattern::Impl {
  Component protocol, username, password, hostname, port, pathname, search, hash;
};

namespace {

// Looks only at the start, where the bracket of an IPv6 address may be bare, escaped as "\[" or
// inside a group as "{[". The answer picks the canonicalizer in compile.
bool hostname_is_ipv6(std::string_view s) {
  if (s.size() < 2) return false;
  if (s[0] == '[') return true;
  return (s[0] == '{' || s[0] == '\\') && s[1] == '[';
}

// Names and values are paired by position, up to the end of the shorter list. A value may be
// nullopt and is stored that way, which keeps it distinct from an empty match.
UrlPatternComponentResult component_result(const Component& c, std::string input,
                                           std::vector<std::optional<std::string>> values) {
  UrlPatternComponentResult r;
  for (std::size_t i = 0; i < c.group_names.size() && i < values.size(); ++i)
    r.groups[c.group_names[i]] = std::move(values[i]);
  r.input = std::move(input);
  return r;
}

struct Inputs {
  std::string protocol, username, password, hostname, port, pathname, search, hash;
};

// Every component runs before any result is built, so a mismatch returns early without assembling
// anything. The input strings are moved out only afterwards, once no exec call needs them.
std::optional<UrlPatternResult> match(const UrlPattern::Impl& p, Inputs in) {
  auto pr = p.protocol.exec(in.protocol);
  if (!pr) return std::nullopt;
  auto ur = p.username.exec(in.username);
  if (!ur) return std::nullopt;
  auto pwr = p.password.exec(in.password);
  if (!pwr) return std::nullopt;
  auto hr = p.hostname.exec(in.hostname);
  if (!hr) return std::nullopt;
  auto por = p.port.exec(in.port);
  if (!por) return std::nullopt;
  auto par = p.pathname.exec(in.pathname);
  if (!par) return std::nullopt;
  auto sr = p.search.exec(in.search);
  if (!sr) return std::nullopt;
  auto har = p.hash.exec(in.hash);
  if (!har) return std::nullopt;
  UrlPatternResult r;
  r.protocol = component_result(p.protocol, std::move(in.protocol), std::move(*pr));
  r.username = component_result(p.username, std::move(in.username), std::move(*ur));
  r.password = component_result(p.password, std::move(in.password), std::move(*pwr));
  r.hostname = component_result(p.hostname, std::move(in.hostname), std::move(*hr));
  r.port = component_result(p.port, std::move(in.port), std::move(*por));
  r.pathname = component_result(p.pathname, std::move(in.pathname), std::move(*par));
  r.search = component_result(p.search, std::move(in.search), std::move(*sr));
  r.hash = component_result(p.hash, std::move(in.hash), std::move(*har));
  return r;
}

// Absent parts become empty strings, and query and fragment come without '?' and '#'. The record
// has no port when it is the scheme's default, so the port string is then empty too.
Inputs inputs_of(const Url::Record& rec) {
  return Inputs{rec.scheme,
                rec.username,
                rec.password,
                rec.host.value_or(""),
                rec.port ? std::to_string(*rec.port) : std::string{},
                detail::serialize_path(rec),
                rec.query.value_or(""),
                rec.fragment.value_or("")};
}

}  // namespace

std::expected<UrlPatternInit, std::string> UrlPattern::parse_constructor_string(
    std::string_view text, std::optional<std::string_view> base_url) {
  auto init = detail::parse_constructor_string_impl(text);
  if (!init) return init;
  // Checked on the parsed text, since a pattern without a protocol can only take one from a base
  // URL.
  if (!base_url && !init->protocol)
    return std::unexpected("a relative URL pattern needs a base URL: \"" + std::string(text) + "\"");
  if (base_url) init->base_url = std::string(*base_url);
  return init;
}

std::expected<UrlPattern, std::string> UrlPattern::compile(const UrlPatternInit& init,
                                                           const UrlPatternOptions& options) {
  auto processed = detail::process_init(init, detail::InitType::Pattern, false);
  if (!processed) return std::unexpected(processed.error());
  UrlPatternInit& pi = *processed;
  // Fields still missing after processing match anything. This must come before the dereferences
  // below, which expect all eight to be set.
  for (auto* f : {&pi.protocol, &pi.username, &pi.password, &pi.hostname, &pi.port, &pi.pathname,
                  &pi.search, &pi.hash})
    if (!*f) *f = "*";
  if (detail::is_special_scheme(*pi.protocol)) {
    const auto def = detail::default_port(*pi.protocol);
    if (def && *pi.port == std::to_string(*def)) pi.port = "";
  }
  const PatternOptions plain{};
  // Host names are split at dots, so a named group such as ":sub" matches a single label. Case
  // folding stays off here, as options.ignore_case is passed on only for the pathname, search and
  // hash.
  const PatternOptions host_options{".", "", false};
  auto impl = std::make_shared<Impl>();
  // Keeps only the first error. Later components are still compiled, but their messages are
  // dropped, so the caller learns of the earliest problem.
  auto take = [](Component& into, std::expected<Component, std::string> c, std::string& error) {
    if (!c) {
      if (error.empty()) error = c.error();
      return;
    }
    into = std::move(*c);
  };
  std::string error;
  take(impl->protocol, detail::compile_component(*pi.protocol, detail::canonicalize_protocol, plain),
       error);
  take(impl->username, detail::compile_component(*pi.username, detail::canonicalize_username, plain),
       error);
  take(impl->password, detail::compile_component(*pi.password, detail::canonicalize_password, plain),
       error);
  if (hostname_is_ipv6(*pi.hostname)) {
    take(impl->hostname,
         detail::compile_component(*pi.hostname, detail::canonicalize_ipv6_hostname, host_options),
         error);
  } else {
    take(impl->hostname,
         detail::compile_component(*pi.hostname, detail::canonicalize_hostname, host_options), error);
  }
  // The lambda adapts the two-argument canonicalizer to the single string that compile_component
  // passes.
  take(impl->port,
       detail::compile_component(
           *pi.port, [](std::string_view v) { return detail::canonicalize_port(v, std::nullopt); },
           plain),
       error);
  // Has to come before the next step, which inspects the compiled protocol; after an error that
  // component could still be in its default state.
  if (!error.empty()) return std::unexpected(error);
  const PatternOptions compile_options{"", "", options.ignore_case};
  // Asks the compiled component, not the text, so a protocol pattern that can match a special
  // scheme also counts. Such paths are split at '/', so ":id" stops at the next slash; other paths
  // are treated as one opaque string.
  if (detail::protocol_component_matches_special_scheme(impl->protocol)) {
    const PatternOptions path_options{"/", "/", options.ignore_case};
    take(impl->pathname,
         detail::compile_component(*pi.pathname, detail::canonicalize_pathname, path_options), error);
  } else {
    take(impl->pathname,
         detail::compile_component(*pi.pathname, detail::canonicalize_opaque_pathname,
                                   compile_options),
         error);
  }
  take(impl->search, detail::compile_component(*pi.search, detail::canonicalize_search, compile_options),
       error);
  take(impl->hash, detail::compile_component(*pi.hash, detail::canonicalize_hash, compile_options),
       error);
  if (!error.empty()) return std::unexpected(error);
  return UrlPattern(std::move(impl));
}

std::expected<UrlPattern, std::string> UrlPattern::compile(std::string_view constructor_string,
                                                           std::optional<std::string_view> base_url,
                                                           const UrlPatternOptions& options) {
  auto init = parse_constructor_string(constructor_string, base_url);
  if (!init) return std::unexpected(init.error());
  return compile(*init, options);
}

bool UrlPattern::test(const Url& url) const { return exec(url).has_value(); }

std::optional<UrlPatternResult> UrlPattern::exec(const Url& url) const {
  return match(*impl_, inputs_of(url.record()));
}

std::optional<UrlPatternResult> UrlPattern::exec(std::string_view input,
                                                 std::optional<std::string_view> base_url) const {
  std::optional<Url> url;
  if (base_url) {
    url = parse(input, *base_url);
  } else {
    url = parse(input);
  }
  // Text that does not parse as a URL is simply no match, so callers cannot tell it from a valid
  // URL that the pattern rejects.
  if (!url) return std::nullopt;
  return exec(*url);
}

std::optional<UrlPatternResult> UrlPattern::exec(const UrlPatternInit& input) const {
  auto processed = detail::process_init(input, detail::InitType::Url, true);
  if (!processed) return std::nullopt;
  auto& p = *processed;
  // process_init must have set all eight fields in this mode, because they are dereferenced
  // without a test. The pattern side differs: there, compile fills the gaps with "*".
  return match(*impl_, Inputs{*p.protocol, *p.username, *p.password, *p.hostname, *p.port,
                              *p.pathname, *p.search, *p.hash});
}

// These accessors read the compiled components, since compile does not keep the init it was given.
// The text can therefore differ from what the caller wrote.
std::string UrlPattern::protocol() const { return impl_->protocol.pattern_string; }
std::string UrlPattern::username() const { return impl_->username.pattern_string; }
std::string UrlPattern::password() const { return impl_->password.pattern_string; }
std::string UrlPattern::hostname() const { return impl_->hostname.pattern_string; }
std::string UrlPattern::port() const { return impl_->port.pattern_string; }
std::string UrlPattern::pathname() const { return impl_->pathname.pattern_string; }
std::string UrlPattern::search() const { return impl_->search.pattern_string; }
std::string UrlPattern::hash() const { return impl_->hash.pattern_string; }

}  // namespace fw::url
