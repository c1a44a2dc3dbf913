// One POST to the platform, driven step by step so that the time for the
// reply's head and the time for its body are bounded separately, and the
// classification of what came back.
#include "shared-signin/src/net/reply.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#include "shared-signin/src/net/client_impl.hpp"

namespace vorlu::signin::net {
namespace {

using Clock = std::chrono::steady_clock;

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// State one transfer shares with libcurl's callbacks.
struct Transfer {
  CURL* easy = nullptr;
  bool read_body = true;
  bool head_done = false;
  long status = 0;
  Clock::time_point head_at{};
  bool too_large = false;
  std::string body;
};

std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t len = size * n;
  // The blank line ends a head; a 1xx head is followed by another one.
  if (len <= 2 && (len == 0 || data[0] == '\r' || data[0] == '\n')) {
    long code = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 100 && code < 200) return len;
    t->head_done = true;
    t->status = code;
    t->head_at = Clock::now();
    // Nothing of a body that is not wanted is read: the transfer ends here.
    if (!t->read_body || !wants_body(code)) return 0;
  }
  return len;
}

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t len = size * n;
  if (t->body.size() + len > kMaxReplyBody) {
    t->too_large = true;
    return 0;
  }
  t->body.append(data, len);
  return len;
}

// Detaches the easy handle from the multi handle on every path.
struct Attached {
  CURLM* multi;
  CURL* easy;
  ~Attached() { curl_multi_remove_handle(multi, easy); }
};

// The easy handle outlives one request: on every path out, it forgets the
// header list and the transfer state that live only as long as the request.
struct Borrowed {
  CURL* easy;
  ~Borrowed() {
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
  }
};

}  // namespace

bool wants_body(long status) { return status >= 200 && status <= 299; }

std::expected<nlohmann::json, NetError> read_json(const Reply& reply) {
  if (reply.status == 401 || reply.status == 403) return std::unexpected(NetError::Rejected);
  if (!wants_body(reply.status)) return std::unexpected(NetError::Unavailable);
  if (reply.body_state != BodyState::Complete) return std::unexpected(NetError::BadReply);
  nlohmann::json value = nlohmann::json::parse(reply.body, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::unexpected(NetError::BadReply);
  return value;
}

bool is_header_value(std::string_view value) {
  for (unsigned char c : value) {
    if (c == '\t') continue;
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

std::string compact_body(const nlohmann::json& body) {
  // nlohmann's objects are ordered by std::string comparison, which compares
  // bytes as unsigned values: ascending byte order of the keys. Bytes that are
  // not UTF-8 cannot stand in JSON text and are replaced rather than thrown on.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::expected<Reply, NetError> post(HttpClient& client, std::string_view path, const nlohmann::json& body,
                                    const std::vector<std::string>& extra_headers, bool read_body) {
  for (const auto& line : extra_headers) {
    if (!is_header_value(line)) return std::unexpected(NetError::Unavailable);
  }
  auto& impl = client.impl();
  CURL* easy = impl.easy.get();
  CURLM* multi = impl.multi.get();

  Slist headers;
  auto append = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (next == nullptr) return false;
    (void)headers.release();
    headers.reset(next);
    return true;
  };
  // "Expect:" keeps libcurl from waiting for a 100 Continue on larger bodies.
  if (!append("Content-Type: application/json") || !append("Expect:")) {
    return std::unexpected(NetError::Unavailable);
  }
  for (const auto& line : extra_headers) {
    if (!append(line)) return std::unexpected(NetError::Unavailable);
  }

  const std::string url = platform_origin() + std::string(path);
  const std::string text = compact_body(body);
  Transfer t;
  t.easy = easy;
  t.read_body = read_body;
  // Declared after `headers` and `t`, so it lets go of them before they end.
  Borrowed borrowed{easy};
  if (curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(text.size())) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, text.c_str()) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get()) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t) != CURLE_OK) {
    return std::unexpected(NetError::Unavailable);
  }

  if (curl_multi_add_handle(multi, easy) != CURLM_OK) return std::unexpected(NetError::Unavailable);
  std::optional<CURLcode> result;
  bool timed_out = false;
  {
    Attached attached{multi, easy};
    const auto started = Clock::now();
    for (;;) {
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) break;
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) result = msg->data.result;
      }
      if (result || running == 0) break;
      const auto now = Clock::now();
      const auto deadline = t.head_done ? t.head_at + impl.total_timeout : started + impl.total_timeout;
      if (now >= deadline) {
        timed_out = true;
        break;
      }
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
      curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::min<long long>(wait, 100)), nullptr);
    }
  }

  if (!t.head_done) return std::unexpected(NetError::Unavailable);
  Reply reply;
  reply.status = t.status;
  if (!read_body || !wants_body(t.status)) {
    reply.body_state = BodyState::NotRead;
  } else if (timed_out || (result && *result == CURLE_OPERATION_TIMEDOUT)) {
    reply.body_state = BodyState::TimedOut;
  } else if (!result || *result != CURLE_OK || t.too_large) {
    reply.body_state = BodyState::Failed;
  } else {
    reply.body_state = BodyState::Complete;
    reply.body = std::move(t.body);
  }
  return reply;
}

}  // namespace vorlu::signin::net
