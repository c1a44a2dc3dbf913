// One POST to the platform and the classification of its reply. Internal to
// the sign-in HTTP client; the four requests are built on it.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "shared-signin/src/net/http_client.hpp"

namespace vorlu::signin::net {

// How the body of a received reply ended.
enum class BodyState {
  NotRead,   // the reply's status says it is not wanted
  Complete,  // read to its end
  TimedOut,  // did not arrive within the reading time
  Failed,    // the connection broke, or it was larger than we accept
};

struct Reply {
  long status = 0;
  BodyState body_state = BodyState::NotRead;
  std::string body;
};

// The part of a reply the client reads; larger bodies are a bad reply.
inline constexpr std::size_t kMaxReplyBody = 1024 * 1024;

// Whether the client reads a body of this status: only 2xx ones are.
bool wants_body(long status);

// 401/403: Rejected; 2xx: the parsed body or BadReply; else Unavailable.
std::expected<nlohmann::json, NetError> read_json(const Reply& reply);

// True when every byte may stand in an HTTP header value: visible ASCII,
// space and tab (no CR, LF or other control bytes, no bytes above 0x7E).
bool is_header_value(std::string_view value);

// Compact JSON with the members in ascending byte order of their keys.
std::string compact_body(const nlohmann::json& body);

// POSTs `body` as application/json to PLATFORM_ORIGIN + path with the extra
// header lines given. A failure before the reply's head has arrived (or a
// header value that is not allowed, checked before any traffic) is
// Unavailable. With read_body false the body is never read.
std::expected<Reply, NetError> post(HttpClient& client, std::string_view path, const nlohmann::json& body,
                                    const std::vector<std::string>& extra_headers, bool read_body);

}  // namespace vorlu::signin::net
