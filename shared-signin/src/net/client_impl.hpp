// The inside of HttpClient: one libcurl easy handle driven by a multi handle,
// so that the client can tell a reply's head from its body when it times out.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>

#include "shared-signin/src/net/http_client.hpp"

namespace vorlu::signin {

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};

struct HttpClient::Impl {
  std::unique_ptr<CURL, EasyDeleter> easy;
  std::unique_ptr<CURLM, MultiDeleter> multi;
  // Time allowed for the reply's head from the start of the request, and
  // again for a 2xx body from the end of the head.
  std::chrono::milliseconds total_timeout{8000};
};

}  // namespace vorlu::signin
