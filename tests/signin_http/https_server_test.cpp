// The tests' own HTTP(S) server, checked lightly with plain libcurl: the
// parts the sign-in client does not reach (plain HTTP, GET pages, queries,
// keep-alive, stop during a delay).
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/support/https_server.hpp"

namespace {

using namespace std::chrono_literals;
using vorlu::test::HttpsServer;
using vorlu::test::Response;

// Fetches pages from the test server through libcurl and returns status, body, error code and
// connection count as one value. Calling get repeatedly on one Easy lets libcurl reuse its
// connection, which is how the first test observes keep-alive; the second test uses a handle of
// its own in a thread and looks only at the error code.
struct Got {
  long status = 0;
  std::string body;
  // Starts at -1 because 0 has a meaning of its own: the transfer reused an open connection.
  long new_connections = -1;
  CURLcode code = CURLE_OK;
};

// libcurl may deliver a body in several pieces, so this appends; returning anything but the full
// byte count would abort the transfer.
std::size_t collect(char* d, std::size_t s, std::size_t n, void* u) {
  static_cast<std::string*>(u)->append(d, s * n);
  return s * n;
}

struct Easy {
  CURL* h = curl_easy_init();
  ~Easy() { curl_easy_cleanup(h); }
  Got get(const std::string& url, long timeout_ms = 5000) {
    Got g;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    // Set again on each call because g is a new local; the pointer from the previous call is no
    // longer valid.
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &g.body);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
    // Keeps libcurl from using signals for time-outs, which matters when get runs on a second
    // thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    g.code = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &g.status);
    curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &g.new_connections);
    return g;
  }
};

TEST(HttpsServer, PlainHttpOnAFreePortWithPagesQueriesAndKeepAlive) {
  // Port 0 lets the system choose a free port, so the real number is read back after start().
  HttpsServer server({.address = "127.0.0.1", .port = 0, .tls = false});
  server.page("/app/kb", "<p>kb</p>");
  server.on("GET", "/echo", [](const vorlu::test::Request& r) {
    return Response::text(200, r.query_value("a").value_or("-") + "|" + r.query_value("b").value_or("-"));
  });
  ASSERT_TRUE(server.start()) << server.error();
  ASSERT_NE(server.port(), 0);
  const std::string base = server.origin("127.0.0.1");
  EXPECT_EQ(base, "http://127.0.0.1:" + std::to_string(server.port()));

  Easy easy;
  Got page = easy.get(base + "/app/kb?standalone=1");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<p>kb</p>");
  EXPECT_EQ(page.new_connections, 1);
  // The query is split before it is decoded: %26 becomes an ampersand inside a, and the plus in b
  // becomes a space.
  Got echo = easy.get(base + "/echo?a=x%20y%26z&b=1+2");
  EXPECT_EQ(echo.status, 200);
  EXPECT_EQ(echo.body, "x y&z|1 2");
  EXPECT_EQ(echo.new_connections, 0) << "the connection was not kept alive";
  Got missing = easy.get(base + "/nothing");
  EXPECT_EQ(missing.status, 404);

  auto req = server.wait_for_request("/app/kb", 1s);
  ASSERT_TRUE(req);
  EXPECT_EQ(req->query, "standalone=1");
  EXPECT_EQ(req->method, "GET");
  EXPECT_EQ(req->host, "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_FALSE(req->tls);
  // A request that got a 404 is recorded all the same.
  EXPECT_EQ(server.requests_to("/nothing").size(), 1u);
  EXPECT_FALSE(server.wait_for_request("/never", 50ms));
}

TEST(HttpsServer, StopCutsAPendingReplyShort) {
  HttpsServer server({.address = "127.0.0.1", .port = 0, .tls = false});
  server.on("GET", "/slow", [](const auto&) {
    Response r = Response::text(200, "late");
    r.delay_before_head = 30s;
    return r;
  });
  ASSERT_TRUE(server.start()) << server.error();
  const std::string url = server.origin("127.0.0.1") + "/slow";
  Got got;
  std::thread client([&] { got = Easy().get(url, 20000); });
  // Waits until the request has arrived, so that stop() falls inside the 30 s delay and not before
  // it.
  ASSERT_TRUE(server.wait_for_request("/slow", 2s));
  const auto started = std::chrono::steady_clock::now();
  server.stop();
  client.join();
  // Without the cut, join() would last until the client's own 20 s limit.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  EXPECT_NE(got.code, CURLE_OK);
}

}  // namespace
