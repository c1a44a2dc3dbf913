// The hand-off address on the platform's origin.
#include "shared-signin/src/net/http_client.hpp"
#include "shared-signin/src/url/handoff_url.hpp"

namespace vorlu::signin {

std::string session_url(std::string_view ticket, std::string_view next) {
  std::string out = platform_origin();
  out += kSessionPath;
  out += "?ticket=";
  out += percent_encode(ticket);
  out += "&next=";
  out += percent_encode(next);
  return out;
}

}  // namespace vorlu::signin
