// The basic URL parser, with the state overrides that the URL pattern
// canonicalisers use. Internal to the url module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/url/url.hpp"

namespace fw::url::detail {

enum class State : std::uint8_t {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Hostname,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// Runs the parser over `input`. Without an override, `rec` must be a fresh
// record and the input is trimmed first. Returns false on failure (with an
// override, `rec` may then be partly changed, as the standard's setters allow).
bool basic_parse(std::string_view input, const Url::Record* base, Url::Record& rec,
                 std::optional<State> state_override = std::nullopt);

bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

std::string serialize(const Url::Record& rec, bool exclude_fragment = false);
std::string serialize_path(const Url::Record& rec);

}  // namespace fw::url::detail
