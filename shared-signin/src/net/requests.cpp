// The platform's four sign-in requests and the members their replies must hold.
#include <nlohmann/json.hpp>

#include "shared-signin/src/net/http_client.hpp"
#include "shared-signin/src/net/reply.hpp"

namespace vorlu::signin {
namespace {

using nlohmann::json;

constexpr std::string_view kClientSessionPath = "/api/sso/client-session";
constexpr std::string_view kTicketPath = "/api/sso/ticket";
constexpr std::string_view kRefreshPath = "/api/auth/refresh";
constexpr std::string_view kLogoutPath = "/api/auth/logout";
constexpr const char* kPanel = "oriv-desktop";
constexpr std::size_t kMinTicketBytes = 16;

// The string member `key` of `object`, if the value is an object holding one.
const std::string* string_member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

std::expected<json, NetError> request(HttpClient& client, std::string_view path, const json& body,
                                      const std::vector<std::string>& extra_headers = {}) {
  auto reply = net::post(client, path, body, extra_headers, /*read_body=*/true);
  if (!reply) return std::unexpected(reply.error());
  return net::read_json(*reply);
}

}  // namespace

std::expected<ClientSession, NetError> client_session(HttpClient& client, std::string_view ticket) {
  auto value = request(client, kClientSessionPath, json{{"ticket", std::string(ticket)}});
  if (!value) return std::unexpected(value.error());
  const json* user = nullptr;
  if (value->is_object()) {
    auto it = value->find("user");
    if (it != value->end() && it->is_object()) user = &*it;
  }
  if (user == nullptr) return std::unexpected(NetError::BadReply);
  const std::string* id = string_member(*user, "id");
  if (id == nullptr || id->empty()) return std::unexpected(NetError::BadReply);
  const std::string* token = string_member(*value, "token");
  if (token == nullptr) return std::unexpected(NetError::BadReply);
  const std::string* refresh = string_member(*value, "refreshToken");
  if (refresh == nullptr) return std::unexpected(NetError::BadReply);
  return ClientSession{*id, *token, *refresh};
}

std::expected<std::string, NetError> mint_ticket(HttpClient& client, std::string_view access_token) {
  std::string authorization = "Authorization: Bearer " + std::string(access_token);
  auto value = request(client, kTicketPath, json{{"panel", kPanel}}, {authorization});
  if (!value) return std::unexpected(value.error());
  const std::string* ticket = string_member(*value, "ticket");
  if (ticket == nullptr || ticket->size() < kMinTicketBytes) return std::unexpected(NetError::BadReply);
  return *ticket;
}

std::expected<RefreshedTokens, NetError> refresh_tokens(HttpClient& client, std::string_view refresh_token) {
  auto value = request(client, kRefreshPath, json{{"refreshToken", std::string(refresh_token)}});
  if (!value) return std::unexpected(value.error());
  const std::string* token = string_member(*value, "token");
  if (token == nullptr) return std::unexpected(NetError::BadReply);
  const std::string* refresh = string_member(*value, "refreshToken");
  if (refresh == nullptr) return std::unexpected(NetError::BadReply);
  return RefreshedTokens{*token, *refresh};
}

void logout_everywhere(HttpClient& client, std::string_view refresh_token) {
  (void)net::post(client, kLogoutPath, json{{"everywhere", true}, {"refreshToken", std::string(refresh_token)}},
                  {}, /*read_body=*/false);
}

}  // namespace vorlu::signin
