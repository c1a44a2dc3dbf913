// The tests' HTTP(S) server: blocking sockets, OpenSSL, one thread per connection.
#include "tests/support/https_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace vorlu::test {
namespace {

// Serves canned answers to tests over HTTP/1.x, plain or TLS, and records what was asked. start()
// opens the socket and runs accept_loop on its own thread, which gives each connection a thread
// running serve(). That thread parses a request, records it, gets a response from respond() and
// writes it, repeating while the connection is kept alive. One mutex guards the handlers, the
// recorded requests, the connection list and the stopping flag; the condition variable announces
// new requests and shutdown. stop() wakes all of these threads and joins them.
constexpr std::size_t kMaxHead = 64 * 1024;
// Limit for a request body, chunked or not; a larger one ends the connection without an answer or
// a record.
constexpr std::size_t kMaxBody = 16 * 1024 * 1024;

// The cast to unsigned char matters: tolower is undefined for negative char values, which bytes
// above 127 can be.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The result is a view into the argument, so it must not outlive the text it was cut from.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes form style, so "a%2Fb+c" becomes "a/b c". An incomplete or non-hex escape is kept as it
// stands: "100%" stays "100%".
std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out.push_back(' ');
    } else if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Splits before decoding, so an escaped "&" or "=" stays inside its item: "a=1&&b&c=x%26y" gives
// a="1", b="" and c="x&y". Order and duplicates are kept.
std::vector<std::pair<std::string, std::string>> parse_query(std::string_view q) {
  std::vector<std::pair<std::string, std::string>> items;
  while (!q.empty()) {
    auto amp = q.find('&');
    std::string_view part = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view{} : q.substr(amp + 1);
    if (part.empty()) continue;
    auto eq = part.find('=');
    if (eq == std::string_view::npos) {
      items.emplace_back(percent_decode(part), "");
    } else {
      items.emplace_back(percent_decode(part.substr(0, eq)), percent_decode(part.substr(eq + 1)));
    }
  }
  return items;
}

// Codes not listed, such as 304, get the placeholder phrase "Status".
const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

}  // namespace

// Relies on serve() having stored the names in lower case, so only the asked name is folded here.
// With repeated headers the first one wins.
std::optional<std::string> Request::header(std::string_view name) const {
  std::string key = lower(name);
  for (const auto& [k, v] : headers) {
    if (k == key) return v;
  }
  return std::nullopt;
}

// Matches the decoded key exactly, case included, and gives the first of duplicates. A key without
// "=" yields an empty string, not nullopt.
std::optional<std::string> Request::query_value(std::string_view key) const {
  for (const auto& [k, v] : query_items) {
    if (k == key) return v;
  }
  return std::nullopt;
}

Response Response::json(int status, std::string body) {
  return Response{status, {{"Content-Type", "application/json"}}, std::move(body)};
}
Response Response::html(int status, std::string body) {
  return Response{status, {{"Content-Type", "text/html; charset=utf-8"}}, std::move(body)};
}
Response Response::text(int status, std::string body) {
  return Response{status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::move(body)};
}
Response Response::redirect(int status, std::string location) {
  return Response{status, {{"Location", std::move(location)}}, ""};
}

// Owns the TLS context that the connection threads use to make their sessions, so stop() drops it
// only after joining them.
struct HttpsServer::Tls {
  SSL_CTX* ctx = nullptr;
  ~Tls() {
    if (ctx != nullptr) SSL_CTX_free(ctx);
  }
};

// One accepted socket with its session and thread. It is held through a unique_ptr so its address
// stays fixed while the thread uses it.
struct HttpsServer::Connection {
  int fd = -1;
  SSL* ssl = nullptr;
  std::thread thread;
  std::atomic<bool> done{false};

  ~Connection() {
    // The thread uses ssl and fd until it returns, so it is joined before either is released.
    // SSL_free leaves the socket open, hence the separate close.
    if (thread.joinable()) thread.join();
    if (ssl != nullptr) SSL_free(ssl);
    if (fd >= 0) ::close(fd);
  }

  // Reads some bytes; 0 on end of stream or error.
  std::size_t read_some(char* buf, std::size_t n) {
    if (ssl != nullptr) {
      // SSL_read takes an int length, so the request is capped at 1 MiB.
      int r = SSL_read(ssl, buf, static_cast<int>(std::min<std::size_t>(n, 1 << 20)));
      return r > 0 ? static_cast<std::size_t>(r) : 0;
    }
    for (;;) {
      ssize_t r = ::recv(fd, buf, n, 0);
      // Only an interrupted call is retried. A receive timeout also comes back negative and is
      // reported as 0, which ends the connection.
      if (r < 0 && errno == EINTR) continue;
      return r > 0 ? static_cast<std::size_t>(r) : 0;
    }
  }

  bool write_all(std::string_view data) {
    while (!data.empty()) {
      if (ssl != nullptr) {
        int r = SSL_write(ssl, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20)));
        if (r <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(r));
      } else {
        // MSG_NOSIGNAL covers plain sockets only; OpenSSL does its own writing, which is why
        // start() also ignores SIGPIPE.
        ssize_t r = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(r));
      }
    }
    return true;
  }
};

HttpsServer::HttpsServer() : HttpsServer(ServerOptions{}) {}

HttpsServer::HttpsServer(ServerOptions options) : options_(std::move(options)) {}

HttpsServer::~HttpsServer() { stop(); }

// Registering the same method and path again replaces the handler. The method "*" serves as a
// fallback for any method, and paths are compared without the query. May be called while the
// server runs.
void HttpsServer::on(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(mu_);
  handlers_[{std::move(method), std::move(path)}] = std::move(handler);
}

// Answers GET only: a HEAD for the same path falls through to a "*" handler, the default or 404.
void HttpsServer::page(std::string path, std::string body, std::string content_type) {
  on("GET", std::move(path), [body = std::move(body), content_type = std::move(content_type)](const Request&) {
    return Response{200, {{"Content-Type", content_type}}, body};
  });
}

void HttpsServer::set_default(Handler handler) {
  std::lock_guard lock(mu_);
  default_handler_ = std::move(handler);
}

// Returns true at once if already running. On failure error_ holds the reason and listen_fd_ stays
// negative, so a later call tries again from the beginning.
bool HttpsServer::start() {
  if (listen_fd_ >= 0) return true;
  // A peer that hangs up while we write must not kill the test process.
  std::signal(SIGPIPE, SIG_IGN);
  if (options_.tls) {
    std::string dir = options_.cert_dir;
    if (dir.empty()) {
      const char* env = std::getenv("VORLU_TEST_CERT_DIR");
      if (env == nullptr) {
        error_ = "VORLU_TEST_CERT_DIR is not set";
        return false;
      }
      dir = env;
    }
    tls_ = std::make_unique<Tls>();
    tls_->ctx = SSL_CTX_new(TLS_server_method());
    if (tls_->ctx == nullptr ||
        SSL_CTX_use_certificate_chain_file(tls_->ctx, (dir + "/server.pem").c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls_->ctx, (dir + "/server.key").c_str(), SSL_FILETYPE_PEM) != 1) {
      char buf[256];
      ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
      error_ = std::string("TLS set-up failed: ") + buf;
      tls_.reset();
      return false;
    }
    SSL_CTX_set_min_proto_version(tls_->ctx, TLS1_2_VERSION);
  }

  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error_ = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  // Allows a fixed port to be bound again while connections of an earlier server linger in
  // TIME_WAIT.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(options_.port);
  if (::inet_pton(AF_INET, options_.address.c_str(), &addr.sin_addr) != 1) {
    ::close(fd);
    error_ = "bad address " + options_.address;
    return false;
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
    // The message is built before the close, which could overwrite errno.
    error_ = "bind/listen " + options_.address + ":" + std::to_string(options_.port) + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  // With port 0 the kernel picks a free port, so the real one is read back from the socket.
  bound_port_ = ntohs(addr.sin_port);
  // accept_loop polls the read end of this pipe, so one byte from stop() wakes it without waiting
  // out the poll timeout.
  if (::pipe2(wake_pipe_, O_CLOEXEC) != 0) {
    ::close(fd);
    error_ = "pipe failed";
    return false;
  }
  {
    std::lock_guard lock(mu_);
    // Cleared before the threads start, or a server started again after stop() would quit at once.
    stopping_ = false;
  }
  // A non-negative listen_fd_ means running, so it is set once nothing checked here can fail, and
  // before the acceptor thread, which reads it.
  listen_fd_ = fd;
  acceptor_ = std::thread([this] { accept_loop(); });
  return true;
}

std::string HttpsServer::origin(std::string_view host) const {
  std::string out = options_.tls ? "https://" : "http://";
  out += host;
  if (bound_port_ != (options_.tls ? 443 : 80)) out += ":" + std::to_string(bound_port_);
  return out;
}

void HttpsServer::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    // The half-second timeout lets ended connections be reaped even when no new one arrives.
    int r = ::poll(fds, 2, 500);
    {
      std::lock_guard lock(mu_);
      if (stopping_) return;
      // Reap connections that have ended.
      std::erase_if(connections_, [](const std::unique_ptr<Connection>& c) { return c->done.load(); });
    }
    if (r <= 0 || (fds[0].revents & POLLIN) == 0) continue;
    int cfd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (cfd < 0) continue;
    // An idle or stuck peer does not hold a thread forever.
    timeval tv{60, 0};
    ::setsockopt(cfd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(cfd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    auto conn = std::make_unique<Connection>();
    conn->fd = cfd;
    Connection* raw = conn.get();
    // Held across both the insertion and the thread start, so stop() cannot take a connection
    // whose thread is not yet there to join.
    std::lock_guard lock(mu_);
    if (stopping_) return;  // conn closes its fd
    connections_.push_back(std::move(conn));
    raw->thread = std::thread([this, raw] {
      serve(*raw);
      // Set last, because reaping joins the thread while holding mu_, which serve() also takes.
      // Once done is true the thread needs the lock no more.
      raw->done = true;
    });
  }
}

// Returns false when stop() cut the wait short, telling the caller to give up. A zero or negative
// delay returns true without looking at the flag.
bool HttpsServer::sleep_unless_stopped(std::chrono::milliseconds d) {
  if (d.count() <= 0) return true;
  std::unique_lock lock(mu_);
  return !cv_.wait_for(lock, d, [this] { return stopping_; });
}

// Tries the exact method, then "*", then the default handler, then 404. The handler is copied and
// called without the lock, so it may itself call on() or requests(). Handlers can run on several
// connection threads at once and must guard state they share.
Response HttpsServer::respond(const Request& request) {
  Handler handler;
  {
    std::lock_guard lock(mu_);
    auto it = handlers_.find({request.method, request.path});
    if (it == handlers_.end()) it = handlers_.find({"*", request.path});
    if (it != handlers_.end()) {
      handler = it->second;
    } else if (default_handler_) {
      handler = default_handler_;
    }
  }
  if (!handler) return Response::text(404, "not found\n");
  return handler(request);
}

// Runs one connection to its end. Returning is how every failure is handled: the peer gets no
// error response, and the socket is closed when the Connection is destroyed.
void HttpsServer::serve(Connection& conn) {
  if (tls_) {
    conn.ssl = SSL_new(tls_->ctx);
    if (conn.ssl == nullptr) return;
    SSL_set_fd(conn.ssl, conn.fd);
    if (SSL_accept(conn.ssl) != 1) return;
  }
  // Bytes read past the current request stay here and begin the next one on the same connection.
  std::string buf;
  char chunk[16384];
  auto fill = [&]() {
    std::size_t n = conn.read_some(chunk, sizeof chunk);
    if (n == 0) return false;
    buf.append(chunk, n);
    return true;
  };
  for (;;) {
    std::size_t head_end;
    while ((head_end = buf.find("\r\n\r\n")) == std::string::npos) {
      // The limit is tested before each read, so the buffer can exceed it by up to one chunk.
      if (buf.size() > kMaxHead || !fill()) return;
    }
    std::string head = buf.substr(0, head_end);
    buf.erase(0, head_end + 4);

    Request req;
    req.tls = tls_ != nullptr;
    std::string_view rest = head;
    auto line_end = rest.find("\r\n");
    std::string_view line = rest.substr(0, line_end);
    rest = line_end == std::string_view::npos ? std::string_view{} : rest.substr(line_end + 2);
    auto sp1 = line.find(' ');
    auto sp2 = line.rfind(' ');
    // Splitting at the first and last space gives "GET", "/a?b=1" and "HTTP/1.1" from "GET /a?b=1
    // HTTP/1.1". A line with fewer than two spaces ends the connection.
    if (sp1 == std::string_view::npos || sp2 == sp1) return;
    req.method = std::string(line.substr(0, sp1));
    req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
    std::string version(line.substr(sp2 + 1));
    auto q = req.target.find('?');
    // The path is kept undecoded, so handlers must be registered in the escaped form the client
    // sends.
    req.path = req.target.substr(0, q);
    if (q != std::string::npos) req.query = req.target.substr(q + 1);
    req.query_items = parse_query(req.query);
    while (!rest.empty()) {
      auto e = rest.find("\r\n");
      std::string_view h = rest.substr(0, e);
      rest = e == std::string_view::npos ? std::string_view{} : rest.substr(e + 2);
      auto colon = h.find(':');
      if (colon == std::string_view::npos) continue;
      req.headers.emplace_back(lower(trim(h.substr(0, colon))), std::string(trim(h.substr(colon + 1))));
    }
    req.host = req.header("host").value_or("");

    if (lower(req.header("expect").value_or("")) == "100-continue") {
      // A client that sent this header may hold its body back until it sees this interim answer.
      if (!conn.write_all("HTTP/1.1 100 Continue\r\n\r\n")) return;
    }
    // Checked before Content-Length, which is ignored when the body is chunked. With neither
    // header the body is empty.
    if (lower(req.header("transfer-encoding").value_or("")).find("chunked") != std::string::npos) {
      for (;;) {
        std::size_t le;
        while ((le = buf.find("\r\n")) == std::string::npos) {
          if (buf.size() > kMaxHead || !fill()) return;
        }
        // Parsing stops at the first non-hex character, so chunk extensions are ignored: "1a;x=y"
        // gives 26.
        std::size_t size = std::strtoul(buf.substr(0, le).c_str(), nullptr, 16);
        buf.erase(0, le + 2);
        if (size == 0) {
          // Trailers end with an empty line.
          std::size_t te;
          while ((te = buf.find("\r\n")) == std::string::npos) {
            if (!fill()) return;
          }
          // Trailer lines are read and dropped. A line end at position 0 is the empty line that
          // closes the body.
          while (te != 0) {
            buf.erase(0, te + 2);
            while ((te = buf.find("\r\n")) == std::string::npos) {
              if (!fill()) return;
            }
          }
          buf.erase(0, 2);
          break;
        }
        if (req.body.size() + size > kMaxBody) return;
        // The two extra bytes are the line end after the chunk's data, removed with it but not
        // added to the body.
        while (buf.size() < size + 2) {
          if (!fill()) return;
        }
        req.body.append(buf, 0, size);
        buf.erase(0, size + 2);
      }
    } else if (auto cl = req.header("content-length")) {
      std::size_t length = std::strtoul(cl->c_str(), nullptr, 10);
      if (length > kMaxBody) return;
      while (buf.size() < length) {
        if (!fill()) return;
      }
      req.body = buf.substr(0, length);
      buf.erase(0, length);
    }

    // Any version other than HTTP/1.1 gets a single answer and then a close.
    bool keep_alive = version == "HTTP/1.1" && lower(req.header("connection").value_or("")) != "close";
    {
      std::lock_guard lock(mu_);
      // Recorded before the handler runs, so a test that has its answer can count on finding the
      // request. A waiting test may therefore also wake before the answer is sent.
      recorded_.push_back(req);
    }
    cv_.notify_all();

    Response resp = respond(req);
    if (!sleep_unless_stopped(resp.delay_before_head)) return;
    keep_alive = keep_alive && !resp.close_after;
    // These answers must carry no body, or the client would read it as the start of the next
    // response. HEAD still announces the length the body would have.
    bool no_body = req.method == "HEAD" || resp.status == 204 || resp.status == 304 ||
                   (resp.status >= 100 && resp.status < 200);
    std::string out = "HTTP/1.1 " + std::to_string(resp.status) + " " + reason(resp.status) + "\r\n";
    bool has_length = false;
    for (const auto& [k, v] : resp.headers) {
      // A length set by the handler is sent as given, even if it differs from the body's size.
      if (lower(k) == "content-length") has_length = true;
      out += k + ": " + v + "\r\n";
    }
    if (!has_length && resp.status >= 200 && resp.status != 204 && resp.status != 304) {
      out += "Content-Length: " + std::to_string(resp.body.size()) + "\r\n";
    }
    out += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (no_body) {
      if (!conn.write_all(out)) return;
    } else if (resp.delay_mid_body.count() > 0) {
      // The first half goes out with the head and the rest after the delay: a 5-byte body is sent
      // as 2 bytes, then 3.
      std::size_t half = resp.body.size() / 2;
      out.append(resp.body, 0, half);
      if (!conn.write_all(out)) return;
      if (!sleep_unless_stopped(resp.delay_mid_body)) return;
      if (!conn.write_all(std::string_view(resp.body).substr(half))) return;
    } else {
      out += resp.body;
      if (!conn.write_all(out)) return;
    }
    if (!keep_alive) {
      // Sends the TLS close notice, so the client can tell a finished stream from a truncated one.
      if (conn.ssl != nullptr) SSL_shutdown(conn.ssl);
      return;
    }
  }
}

std::vector<Request> HttpsServer::requests() const {
  std::lock_guard lock(mu_);
  return recorded_;
}

// Gives copies in the order recorded; the query plays no part in the match.
std::vector<Request> HttpsServer::requests_to(std::string_view path) const {
  std::lock_guard lock(mu_);
  std::vector<Request> out;
  for (const auto& r : recorded_) {
    if (r.path == path) out.push_back(r);
  }
  return out;
}

void HttpsServer::clear_requests() {
  std::lock_guard lock(mu_);
  recorded_.clear();
}

// Requests recorded before the call count too, and the oldest match is returned. A timeout or
// stop() without a match gives nullopt.
std::optional<Request> HttpsServer::wait_for_request(std::string_view path,
                                                     std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  std::optional<Request> found;
  cv_.wait_for(lock, timeout, [&] {
    for (const auto& r : recorded_) {
      if (r.path == path) {
        found = r;
        return true;
      }
    }
    return stopping_;
  });
  return found;
}

// Counts everything recorded since the last clear_requests(), not just what arrives during the
// wait. False means the timeout passed first.
bool HttpsServer::wait_for_count(std::string_view path, std::size_t count,
                                 std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, timeout, [&] {
    return static_cast<std::size_t>(std::count_if(recorded_.begin(), recorded_.end(),
                                                  [&](const Request& r) { return r.path == path; })) >= count;
  });
}

// Does nothing if not running. It joins the connection threads, so it must not be called from a
// handler. Handlers and recorded requests survive it.
void HttpsServer::stop() {
  if (listen_fd_ < 0) return;
  std::vector<std::unique_ptr<Connection>> conns;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    // Wake every blocked read and write of the connection threads.
    for (auto& c : connections_) ::shutdown(c->fd, SHUT_RDWR);
  }
  cv_.notify_all();
  [[maybe_unused]] auto w = ::write(wake_pipe_[1], "x", 1);
  if (acceptor_.joinable()) acceptor_.join();
  {
    std::lock_guard lock(mu_);
    for (auto& c : connections_) ::shutdown(c->fd, SHUT_RDWR);
    // Taken out of the shared list so the joins below happen without mu_; threads still finishing
    // may need that lock.
    conns.swap(connections_);
  }
  conns.clear();  // joins each thread, frees TLS, closes fds
  ::close(listen_fd_);
  ::close(wake_pipe_[0]);
  ::close(wake_pipe_[1]);
  // Marks the server as stopped, which makes a second stop() harmless and lets start() run again.
  listen_fd_ = -1;
  wake_pipe_[0] = wake_pipe_[1] = -1;
  tls_.reset();
}

}  // namespace vorlu::test
