// A small real HTTP(S) server for tests: the platform's stand-in.
//
//   vorlu::test::HttpsServer server;                 // 127.0.0.1:443, TLS
//   server.on("POST", "/api/sso/ticket", [](const vorlu::test::Request& r) {
//     return vorlu::test::Response::json(200, R"({"ticket":"0123456789abcdef"})");
//   });
//   server.page("/app/kb", "<html>...</html>");       // static GET page
//   ASSERT_TRUE(server.start()) << server.error();
//   ... run the code under test against https://kb.vorlu.test ...
//   auto req = server.wait_for_request("/api/sso/ticket", std::chrono::seconds(5));
//   ASSERT_TRUE(req); EXPECT_EQ(req->header("user-agent"), "...");
//   server.stop();                                   // also done by the destructor
//
// Options: address and port (port 0 picks a free one: see port()), plain HTTP
// (tls = false) for "http://" pages, the certificate folder (default
// $VORLU_TEST_CERT_DIR, files server.pem and server.key). HTTP/1.1 with
// keep-alive, one thread per connection. Handlers are found by method and
// exact path ("*" as method matches any); anything else gets a 404. Every
// request is recorded, also the unhandled ones. A response may wait before
// its head or in the middle of its body (time-out tests); stop() cuts those
// waits short, closes every connection and joins every thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vorlu::test {

struct Request {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // before '?'
  std::string query;   // after '?', raw
  std::vector<std::pair<std::string, std::string>> query_items;  // decoded
  std::vector<std::pair<std::string, std::string>> headers;      // names lower-cased, in order
  std::string body;
  std::string host;  // the Host header
  bool tls = false;

  // First header of that name (case-insensitive), if any.
  std::optional<std::string> header(std::string_view name) const;
  bool has_header(std::string_view name) const { return header(name).has_value(); }
  // First query item of that key, if any.
  std::optional<std::string> query_value(std::string_view key) const;
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds delay_before_head{0};
  // Sends the first half of the body, waits, then sends the rest.
  std::chrono::milliseconds delay_mid_body{0};
  bool close_after = false;  // close the connection after this response

  static Response json(int status, std::string body);
  static Response html(int status, std::string body);
  static Response text(int status, std::string body);
  static Response redirect(int status, std::string location);
};

using Handler = std::function<Response(const Request&)>;

struct ServerOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = 443;
  bool tls = true;
  std::string cert_dir;  // empty: $VORLU_TEST_CERT_DIR
};

class HttpsServer {
 public:
  HttpsServer();
  explicit HttpsServer(ServerOptions options);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // Handlers may be added or replaced before and after start().
  void on(std::string method, std::string path, Handler handler);
  void page(std::string path, std::string body, std::string content_type = "text/html; charset=utf-8");
  void set_default(Handler handler);

  // Binds, listens and starts accepting; false with error() on failure.
  bool start();
  const std::string& error() const { return error_; }
  std::uint16_t port() const { return bound_port_; }
  // "https://HOST" (or "http://"), with ":PORT" unless it is the scheme's default.
  std::string origin(std::string_view host) const;

  std::vector<Request> requests() const;
  std::vector<Request> requests_to(std::string_view path) const;
  void clear_requests();
  // The first recorded request to this path (also one that came before the
  // call), waiting up to `timeout` for one to arrive.
  std::optional<Request> wait_for_request(std::string_view path, std::chrono::milliseconds timeout) const;
  // Waits until at least `count` requests to this path have been recorded.
  bool wait_for_count(std::string_view path, std::size_t count, std::chrono::milliseconds timeout) const;

  void stop();

 private:
  struct Tls;
  struct Connection;
  void accept_loop();
  void serve(Connection& conn);
  Response respond(const Request& request);
  bool sleep_unless_stopped(std::chrono::milliseconds d);

  ServerOptions options_;
  std::string error_;
  std::uint16_t bound_port_ = 0;
  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  std::unique_ptr<Tls> tls_;
  std::thread acceptor_;

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;  // new request recorded, or stopping
  bool stopping_ = false;
  std::map<std::pair<std::string, std::string>, Handler> handlers_;
  Handler default_handler_;
  std::vector<Request> recorded_;
  std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace vorlu::test
