// Building the sign-in HTTP client, with its fallback.
#include "shared-signin/src/net/http_client.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "shared-signin/build_settings.hpp"
#include "shared-signin/src/net/client_impl.hpp"

namespace vorlu::signin {
namespace {

constexpr const char* kUserAgent = "VorluDesktop-Signin/0.1.0";
constexpr long kConnectTimeoutMs = 4000;
constexpr std::chrono::milliseconds kTotalTimeout{8000};
constexpr std::chrono::milliseconds kFallbackTimeout{30000};
constexpr const char* kNoClientMessage = "vorlu-signin: cannot create an HTTP client\n";

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl's hard limit, above our own deadlines: head time plus body time.
long hard_limit_ms(std::chrono::milliseconds total) { return static_cast<long>(2 * total.count() + 1000); }

// Settings every client keeps, the fallback included: TLS verification on
// (libcurl's default, said again so that no later edit loses it), https only,
// no redirects followed, credentials never sent to another host, no signals
// (the client runs on worker threads).
bool safe_settings(CURL* h) {
  return curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L) == CURLE_OK;
}

std::unique_ptr<HttpClient::Impl> build_client() {
  auto impl = std::make_unique<HttpClient::Impl>();
  impl->easy.reset(curl_easy_init());
  impl->multi.reset(curl_multi_init());
  if (!impl->easy || !impl->multi) return nullptr;
  CURL* h = impl->easy.get();
  if (!safe_settings(h) || curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent) != CURLE_OK ||
      curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs) != CURLE_OK ||
      curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, hard_limit_ms(kTotalTimeout)) != CURLE_OK) {
    return nullptr;
  }
  impl->total_timeout = kTotalTimeout;
  return impl;
}

// The library's defaults, apart from the safe settings, which are kept when
// the library takes them.
std::unique_ptr<HttpClient::Impl> build_fallback() {
  auto impl = std::make_unique<HttpClient::Impl>();
  impl->easy.reset(curl_easy_init());
  impl->multi.reset(curl_multi_init());
  if (!impl->easy || !impl->multi) return nullptr;
  (void)safe_settings(impl->easy.get());
  (void)curl_easy_setopt(impl->easy.get(), CURLOPT_TIMEOUT_MS, hard_limit_ms(kFallbackTimeout));
  impl->total_timeout = kFallbackTimeout;
  return impl;
}

}  // namespace

const std::string& platform_origin() {
  static const std::string origin = "https://" + std::string(build::platform_host);
  return origin;
}

HttpClient::HttpClient() {
  global_init();
  impl_ = build_client();
  if (!impl_) impl_ = build_fallback();
  if (!impl_) {
    std::fputs(kNoClientMessage, stderr);
    std::abort();
  }
}

HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

HttpClient http_client() { return HttpClient(); }

}  // namespace vorlu::signin
