// WHATWG URL: parsing with an optional base, and the serialisations of the
// URL Standard's API (href, origin, protocol, ... hash).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw::url {

class Url {
 public:
  // The whole serialisation.
  const std::string& href() const;
  // ASCII serialisation of the origin; "null" for an opaque origin.
  std::string origin() const;
  // Scheme without the colon ("https"), and with it ("https:").
  std::string_view scheme() const;
  std::string protocol() const;
  std::string username() const;
  std::string password() const;
  // host[:port] as the API's `host` getter gives it.
  std::string host() const;
  // The serialised host (lower-case, IDNA to ASCII, IPv6 in brackets); "" when null.
  std::string hostname() const;
  bool has_host() const;
  // "" when the URL has no port (the default port is never kept).
  std::string port() const;
  std::optional<std::uint16_t> port_number() const;
  std::string pathname() const;
  // "" or "?..." / "#...", as the API's getters give them.
  std::string search() const;
  std::string hash() const;
  bool is_special() const;
  bool has_opaque_path() const;

  bool operator==(const Url& other) const { return href() == other.href(); }

  // Implementation state; set by the parser.
  struct Record {
    std::string scheme;
    std::string username;
    std::string password;
    std::optional<std::string> host;  // serialised host
    std::optional<std::uint16_t> port;
    bool opaque_path = false;
    std::vector<std::string> path;    // one element holding the opaque path when opaque_path
    std::optional<std::string> query;
    std::optional<std::string> fragment;
  };
  const Record& record() const { return rec_; }
  explicit Url(Record rec);

 private:
  Record rec_;
  std::string href_;
};

// Parses `input` against `base` (none: an absolute URL is required).
// nullopt is the URL Standard's failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);
std::optional<Url> parse(std::string_view input, std::string_view base);

}  // namespace fw::url
