// The platform's browser hand-off address: the hand-off ticket and the path
// that the main window would otherwise have opened.
#pragma once

#include <string>
#include <string_view>

namespace vorlu::signin {

inline constexpr std::string_view kSessionPath = "/api/sso/session";

// The path, query and fragment of an address, always starting with exactly
// one '/', so that it can only point into the origin that opens it.
std::string sanitize_next_path(std::string_view input);

// Every byte outside the unreserved set of RFC 3986 as %XX (upper case).
std::string percent_encode(std::string_view text);

// The platform origin, "/api/sso/session?ticket=", the ticket, "&next=" and
// the next path, both percent-encoded.
std::string session_url(std::string_view ticket, std::string_view next);

}  // namespace vorlu::signin
