// The sign-in HTTP client and the platform's four sign-in requests. Blocking
// calls, made only from threads that may block.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace vorlu::signin {

enum class NetError : std::uint8_t {
  Rejected = 0,     // 401 or 403
  Unavailable = 1,  // transport failure, time-out, or another non-success status
  BadReply = 2,     // unreadable 2xx body, or a required member missing or of the wrong type
};

struct ClientSession {
  std::string user_id;
  std::string token;
  std::string refresh_token;
};

struct RefreshedTokens {
  std::string token;
  std::string refresh_token;
};

// "https://" and the platform's web host.
const std::string& platform_origin();

// One client per sign-in operation; not shared between threads.
class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

HttpClient http_client();

std::expected<ClientSession, NetError> client_session(HttpClient& client, std::string_view ticket);
std::expected<std::string, NetError> mint_ticket(HttpClient& client, std::string_view access_token);
std::expected<RefreshedTokens, NetError> refresh_tokens(HttpClient& client,
                                                        std::string_view refresh_token);
// Every failure is ignored.
void logout_everywhere(HttpClient& client, std::string_view refresh_token);

}  // namespace vorlu::signin
