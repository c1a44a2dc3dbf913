// The URL object: parse entry points, the serialisation and the getters of
// the URL Standard's API.
#include "framework/url/url.hpp"

#include "framework/url/url_parser.hpp"

namespace fw::url {

// Holds a parsed record together with its serialisation, and answers the getters from them. Both
// parse functions fill a Record through basic_parse and move it into a Url only on success. The
// href is built once in the constructor from rec_, not from the moved-from argument, which relies
// on rec_ being declared before href_. Since equality compares that stored string, the record must
// not change afterwards.
Url::Url(Record rec) : rec_(std::move(rec)), href_(detail::serialize(rec_)) {}

const std::string& Url::href() const { return href_; }

std::string Url::origin() const {
  const auto& s = rec_.scheme;
  if (s == "blob") {
    // The origin of the URL in the path, when that is an http(s) URL.
    Record inner;
    // The scheme check limits the recursion to one step, because an inner http or https URL takes
    // the branch below; a nested blob gives "null".
    if (detail::basic_parse(detail::serialize_path(rec_), nullptr, inner) &&
        (inner.scheme == "http" || inner.scheme == "https"))
      return Url(std::move(inner)).origin();
    return "null";
  }
  if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp") {
    std::string out = s;
    out += "://";
    out += rec_.host.value_or("");
    if (rec_.port) {
      out.push_back(':');
      out += std::to_string(*rec_.port);
    }
    return out;
  }
  return "null";
}

std::string_view Url::scheme() const { return rec_.scheme; }
std::string Url::protocol() const { return rec_.scheme + ":"; }
std::string Url::username() const { return rec_.username; }
std::string Url::password() const { return rec_.password; }

std::string Url::host() const {
  if (!rec_.host) return {};
  if (!rec_.port) return *rec_.host;
  return *rec_.host + ":" + std::to_string(*rec_.port);
}

std::string Url::hostname() const { return rec_.host.value_or(""); }
bool Url::has_host() const { return rec_.host.has_value(); }
std::string Url::port() const { return rec_.port ? std::to_string(*rec_.port) : std::string{}; }
std::optional<std::uint16_t> Url::port_number() const { return rec_.port; }
std::string Url::pathname() const { return detail::serialize_path(rec_); }

std::string Url::search() const {
  // A query that is present but empty gives "", the same as none, so "?" alone can only be told
  // apart through the record.
  if (!rec_.query || rec_.query->empty()) return {};
  return "?" + *rec_.query;
}

std::string Url::hash() const {
  if (!rec_.fragment || rec_.fragment->empty()) return {};
  return "#" + *rec_.fragment;
}

bool Url::is_special() const { return detail::is_special_scheme(rec_.scheme); }
bool Url::has_opaque_path() const { return rec_.opaque_path; }

std::optional<Url> parse(std::string_view input, const Url* base) {
  Url::Record rec;
  if (!detail::basic_parse(input, base ? &base->record() : nullptr, rec)) return std::nullopt;
  return Url(std::move(rec));
}

std::optional<Url> parse(std::string_view input, std::string_view base) {
  Url::Record base_rec;
  // A base that does not parse fails the whole call, even when the input is an absolute URL that
  // needs no base.
  if (!detail::basic_parse(base, nullptr, base_rec)) return std::nullopt;
  Url::Record rec;
  if (!detail::basic_parse(input, &base_rec, rec)) return std::nullopt;
  return Url(std::move(rec));
}

}  // namespace fw::url
