// The sign-in HTTP client against a real local HTTPS server standing in for
// the platform at https://kb.vorlu.test (isolated: the name resolves to the
// loopback address and the test CA is trusted through the system bundle).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "shared-signin/src/net/http_client.hpp"
#include "tests/support/https_server.hpp"

namespace {

using namespace std::chrono_literals;
using vorlu::signin::NetError;
using vorlu::test::HttpsServer;
using vorlu::test::Response;
using Clock = std::chrono::steady_clock;

// Sends the sign-in requests to scripted endpoints and checks the class of the result, the bytes
// the server received and the time taken. The three requests that read a reply share one split:
// Rejected for 401 and 403, BadReply for a 200 whose body cannot be used, Unavailable for other
// statuses and for no reply at all. reading_calls() puts those three behind one signature so that
// one table can be run through each. Logout returns nothing, so it is judged by its timing and by
// what reached the server. Tests that script replies in a loop install the handler for a path
// before each call.
constexpr const char* kSessionPath = "/api/sso/client-session";
constexpr const char* kTicketPath = "/api/sso/ticket";
constexpr const char* kRefreshPath = "/api/auth/refresh";
constexpr const char* kLogoutPath = "/api/auth/logout";

bool isolated() { return std::getenv("VORLU_ISOLATED_INSIDE") != nullptr; }

class SigninHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!isolated()) GTEST_SKIP() << "needs the isolated test world";
    ASSERT_TRUE(server.start()) << server.error();
  }
  // One server for each test, so the recorded requests belong to that test alone.
  HttpsServer server;
};

// What one of the three reading requests gave, reduced to "ok" or its error.
using Outcome = std::optional<NetError>;

// path must be the endpoint that run posts to, because tests use it to install the handler before
// calling run.
struct Call {
  const char* name;
  const char* path;
  std::function<Outcome()> run;
};

// Each run makes its own client and drops the value of a good reply, keeping only whether it
// worked or which error came back.
std::vector<Call> reading_calls() {
  return {
      {"client_session", kSessionPath,
       [] {
         auto c = vorlu::signin::http_client();
         auto r = vorlu::signin::client_session(c, "ticket-0123456789");
         return r ? Outcome{} : Outcome{r.error()};
       }},
      {"mint_ticket", kTicketPath,
       [] {
         auto c = vorlu::signin::http_client();
         auto r = vorlu::signin::mint_ticket(c, "access-token");
         return r ? Outcome{} : Outcome{r.error()};
       }},
      {"refresh_tokens", kRefreshPath,
       [] {
         auto c = vorlu::signin::http_client();
         auto r = vorlu::signin::refresh_tokens(c, "refresh-token-0123456789");
         return r ? Outcome{} : Outcome{r.error()};
       }},
  };
}

// Gives readable text in failure messages. The switch has no default, so a compiler that checks
// enum switches can point out a new NetError value; "?" covers a value outside the enum.
std::string outcome_text(Outcome o) {
  if (!o) return "ok";
  switch (*o) {
    case NetError::Rejected: return "Rejected";
    case NetError::Unavailable: return "Unavailable";
    case NetError::BadReply: return "BadReply";
  }
  return "?";
}

TEST_F(SigninHttp, RepliesEveryReadingRequestClassifiesTheSameWay) {
  struct Case {
    const char* what;
    Response reply;
    Outcome expected;
  };
  // The array wraps an object with a valid 16-character ticket and the string is itself 16
  // characters long, so for mint_ticket only the top-level type is wrong. The 400 and 404 rows
  // show that being a client error is not enough for Rejected.
  const Case cases[] = {
      {"200 empty body", Response::json(200, ""), NetError::BadReply},
      {"200 html page", Response::html(200, "<!doctype html><p>hello</p>"), NetError::BadReply},
      {"200 json array", Response::json(200, R"([{"ticket":"0123456789abcdef"}])"), NetError::BadReply},
      {"200 json string", Response::json(200, R"("0123456789abcdef")"), NetError::BadReply},
      {"200 empty object", Response::json(200, "{}"), NetError::BadReply},
      {"401", Response::json(401, R"({"error":"nope"})"), NetError::Rejected},
      {"403", Response::json(403, R"({"error":"nope"})"), NetError::Rejected},
      {"400", Response::json(400, "{}"), NetError::Unavailable},
      {"404", Response::text(404, "not found"), NetError::Unavailable},
      {"500", Response::text(500, "boom"), NetError::Unavailable},
      {"503", Response::text(503, "later"), NetError::Unavailable},
      {"302 same host, not followed", Response::redirect(302, "https://kb.vorlu.test/elsewhere"),
       NetError::Unavailable},
  };
  // Three requests times twelve rows gives 36 exchanges, each with its handler replaced first.
  for (const auto& call : reading_calls()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(call.name) + ": " + c.what);
      server.on("POST", call.path, [&](const auto&) { return c.reply; });
      EXPECT_EQ(outcome_text(call.run()), outcome_text(c.expected));
    }
  }
  // The redirect target is on this same server, so following it would leave a request here.
  EXPECT_TRUE(server.requests_to("/elsewhere").empty());
}

TEST_F(SigninHttp, RequiredMembersOfEachReply) {
  struct Case {
    const char* path;
    const char* body;
    Outcome expected;
  };
  // Members must be present and be strings, and extra ones are ignored. Only the user id must be
  // non-empty and only the ticket has a minimum length: 16 characters pass, 15 fail. The numeric
  // ticket has 19 digits, so it fails for its type. Empty tokens pass at this level.
  const Case cases[] = {
      {kSessionPath, R"({"user":{"id":"u-1"},"token":"t","refreshToken":"r"})", std::nullopt},
      {kSessionPath, R"({"user":{"id":"u-1","name":"x"},"token":"","refreshToken":"r","extra":1})", std::nullopt},
      {kSessionPath, R"({"user":{"id":7},"token":"t","refreshToken":"r"})", NetError::BadReply},
      {kSessionPath, R"({"user":{"id":""},"token":"t","refreshToken":"r"})", NetError::BadReply},
      {kSessionPath, R"({"user":{},"token":"t","refreshToken":"r"})", NetError::BadReply},
      {kSessionPath, R"({"user":"u-1","token":"t","refreshToken":"r"})", NetError::BadReply},
      {kSessionPath, R"({"token":"t","refreshToken":"r"})", NetError::BadReply},
      {kSessionPath, R"({"user":{"id":"u-1"},"refreshToken":"r"})", NetError::BadReply},
      {kSessionPath, R"({"user":{"id":"u-1"},"token":null,"refreshToken":"r"})", NetError::BadReply},
      {kSessionPath, R"({"user":{"id":"u-1"},"token":"t"})", NetError::BadReply},
      {kSessionPath, R"({"user":{"id":"u-1"},"token":"t","refreshToken":5})", NetError::BadReply},
      {kTicketPath, R"({"ticket":"0123456789abcdef"})", std::nullopt},
      {kTicketPath, R"({"ticket":"0123456789abcde"})", NetError::BadReply},
      {kTicketPath, R"({"ticket":""})", NetError::BadReply},
      {kTicketPath, R"({"ticket":1234567890123456789})", NetError::BadReply},
      {kTicketPath, R"({"tickets":"0123456789abcdef"})", NetError::BadReply},
      {kRefreshPath, R"({"token":"t","refreshToken":"r"})", std::nullopt},
      {kRefreshPath, R"({"token":"","refreshToken":""})", std::nullopt},
      {kRefreshPath, R"({"token":"t"})", NetError::BadReply},
      {kRefreshPath, R"({"refreshToken":"r"})", NetError::BadReply},
      {kRefreshPath, R"({"token":"t","refreshToken":["r"]})", NetError::BadReply},
  };
  auto calls = reading_calls();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.body);
    server.on("POST", c.path, [&](const auto&) { return Response::json(200, c.body); });
    const Call* call = nullptr;
    for (const auto& k : calls) {
      // Compares the text and not the pointers, since equal literals need not share an address.
      if (std::string(k.path) == c.path) call = &k;
    }
    // Catches a row whose path belongs to none of the three calls before the pointer is used.
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(outcome_text(call->run()), outcome_text(c.expected));
  }
}

// Every member has a different value, so a mix-up such as token with refreshToken would show. One
// client serves all three requests in turn.
TEST_F(SigninHttp, RepliesCarryTheRequiredStrings) {
  server.on("POST", kSessionPath, [](const auto&) {
    return Response::json(200, R"({"user":{"id":"user_7"},"token":"acc","refreshToken":"ref-123"})");
  });
  server.on("POST", kTicketPath, [](const auto&) { return Response::json(200, R"({"ticket":"TICKET-0123456789"})"); });
  server.on("POST", kRefreshPath, [](const auto&) { return Response::json(200, R"({"token":"a2","refreshToken":"r2"})"); });
  auto client = vorlu::signin::http_client();
  auto session = vorlu::signin::client_session(client, "t");
  ASSERT_TRUE(session);
  EXPECT_EQ(session->user_id, "user_7");
  EXPECT_EQ(session->token, "acc");
  EXPECT_EQ(session->refresh_token, "ref-123");
  auto ticket = vorlu::signin::mint_ticket(client, "tok");
  ASSERT_TRUE(ticket);
  EXPECT_EQ(*ticket, "TICKET-0123456789");
  auto refreshed = vorlu::signin::refresh_tokens(client, "r1");
  ASSERT_TRUE(refreshed);
  EXPECT_EQ(refreshed->token, "a2");
  EXPECT_EQ(refreshed->refresh_token, "r2");
}

// mint_ticket goes first on a shared client on purpose: it is the one request with an
// Authorization header, and the three after it must arrive without one, so a header left on the
// client would be caught.
TEST_F(SigninHttp, RequestsAsTheServerReceivesThem) {
  server.on("POST", kTicketPath, [](const auto&) { return Response::json(200, R"({"ticket":"0123456789abcdef"})"); });
  server.on("POST", kSessionPath, [](const auto&) {
    return Response::json(200, R"({"user":{"id":"u"},"token":"t","refreshToken":"r"})");
  });
  server.on("POST", kRefreshPath, [](const auto&) { return Response::json(200, R"({"token":"t","refreshToken":"r"})"); });
  server.on("POST", kLogoutPath, [](const auto&) { return Response::json(200, "{}"); });
  auto client = vorlu::signin::http_client();
  // An access token is sent unchanged, odd but allowed bytes included.
  const std::string token = "eyJ.a-b_c~d+e/f= \tg";
  ASSERT_TRUE(vorlu::signin::mint_ticket(client, token));
  // The quote must be escaped in the JSON body, while the slash and the two UTF-8 bytes of the
  // accented letter must go out as they are.
  ASSERT_TRUE(vorlu::signin::client_session(client, "tick\"et/\xc3\xa9"));
  ASSERT_TRUE(vorlu::signin::refresh_tokens(client, "refresh+/=~"));
  vorlu::signin::logout_everywhere(client, "refresh-9");

  struct Expect {
    const char* path;
    std::string body;
    std::optional<std::string> authorization;
  };
  // Bodies are compared byte for byte, which fixes member order and spacing as well: "everywhere"
  // comes before "refreshToken", with no blanks.
  const Expect expected[] = {
      {kTicketPath, R"({"panel":"oriv-desktop"})", "Bearer " + token},
      {kSessionPath, "{\"ticket\":\"tick\\\"et/\xc3\xa9\"}", std::nullopt},
      {kRefreshPath, R"({"refreshToken":"refresh+/=~"})", std::nullopt},
      {kLogoutPath, R"({"everywhere":true,"refreshToken":"refresh-9"})", std::nullopt},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.path);
    auto req = server.wait_for_request(e.path, 2s);
    ASSERT_TRUE(req);
    EXPECT_EQ(req->method, "POST");
    EXPECT_EQ(req->target, e.path);
    EXPECT_EQ(req->host, "kb.vorlu.test");
    EXPECT_EQ(req->body, e.body);
    EXPECT_EQ(req->header("content-type"), "application/json");
    EXPECT_EQ(req->header("user-agent"), "VorluDesktop-Signin/0.1.0");
    // An expected nullopt means that the header must be absent, not merely empty.
    EXPECT_EQ(req->header("authorization"), e.authorization);
    EXPECT_TRUE(req->tls);
  }
}

// The handler would answer with a valid ticket, so a token that was cut short or cleaned up and
// then sent would make the call succeed and fail the test.
TEST_F(SigninHttp, TokenThatCannotStandInAHeaderSendsNothing) {
  server.on("POST", kTicketPath, [](const auto&) { return Response::json(200, R"({"ticket":"0123456789abcdef"})"); });
  // The explicit length 7 keeps the NUL and the text after it; without it the string would end at
  // "abc". The other values cover line breaks, a control byte, DEL and bytes beyond ASCII.
  const std::string tokens[] = {"abc\ndef", "abc\r\nX-Evil: 1", std::string("abc\0def", 7), "abc\x01", "abc\x7f",
                                "caf\xc3\xa9"};
  for (const auto& token : tokens) {
    SCOPED_TRACE(::testing::PrintToString(token));
    auto client = vorlu::signin::http_client();
    auto r = vorlu::signin::mint_ticket(client, token);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), NetError::Unavailable);
  }
  // Give a stray request time to show up before saying none came.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(server.requests().empty());
}

// The request carries a bearer token, and 307 and 308 ask a client to repeat the same method and
// body at the new address, so following would hand the request on to another host.
TEST_F(SigninHttp, RedirectToAnotherHostIsNotFollowed) {
  for (int status : {301, 302, 307, 308}) {
    SCOPED_TRACE(status);
    server.on("POST", kTicketPath, [status](const auto&) {
      return Response::redirect(status, "https://other.test/api/sso/ticket");
    });
    auto client = vorlu::signin::http_client();
    auto r = vorlu::signin::mint_ticket(client, "secret-token");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), NetError::Unavailable);
  }
  std::this_thread::sleep_for(200ms);
  for (const auto& req : server.requests()) {
    EXPECT_EQ(req.host, "kb.vorlu.test");
  }
  // One request for each of the four statuses, so a redirect does not lead to a second try either.
  EXPECT_EQ(server.requests_to(kTicketPath).size(), 4u);
}

TEST_F(SigninHttp, RefusalsAndFailuresDoNotWaitForTheirBody) {
  // A body that would take 6 s to finish: a client that read it would be slow.
  for (int status : {401, 403, 404, 500}) {
    SCOPED_TRACE(status);
    server.on("POST", kTicketPath, [status](const auto&) {
      Response r = Response::json(status, std::string(2000, 'x'));
      // The status line and headers arrive at once and only the body stalls, so a client that
      // decides by status can return early.
      r.delay_mid_body = 6s;
      return r;
    });
    auto client = vorlu::signin::http_client();
    const auto started = Clock::now();
    auto r = vorlu::signin::mint_ticket(client, "tok");
    const auto took = Clock::now() - started;
    ASSERT_FALSE(r);
    // Splits the list at 404: 401 and 403 are Rejected, 404 and 500 are Unavailable.
    EXPECT_EQ(r.error(), status >= 404 ? NetError::Unavailable : NetError::Rejected);
    // Half of the 6 s delay, which leaves room for a slow machine but not for reading the whole
    // body.
    EXPECT_LT(took, 3s);
  }
}

// Counterpart to the time-out test: a pause inside a 200 body is waited out and the parts are
// joined into one valid document.
TEST_F(SigninHttp, SlowBodyWithinItsTimeIsRead) {
  server.on("POST", kTicketPath, [](const auto&) {
    Response r = Response::json(200, R"({"ticket":"0123456789abcdef"})");
    r.delay_mid_body = 1500ms;
    return r;
  });
  auto client = vorlu::signin::http_client();
  auto r = vorlu::signin::mint_ticket(client, "tok");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "0123456789abcdef");
}

TEST_F(SigninHttp, TimeOuts) {
  struct Case {
    const char* what;
    // Chooses which side of the response head the delay falls on, and with it the error: with no
    // head there is no status, hence Unavailable; after a 200 head the missing body counts as
    // BadReply.
    bool before_head;
    NetError expected;
  };
  const Case cases[] = {
      {"no head within 8 s", true, NetError::Unavailable},
      {"head, then no body within 8 s", false, NetError::BadReply},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.on("POST", kRefreshPath, [&](const auto&) {
      Response r = Response::json(200, R"({"token":"t","refreshToken":"r"})");
      (c.before_head ? r.delay_before_head : r.delay_mid_body) = 12s;
      return r;
    });
    auto client = vorlu::signin::http_client();
    const auto started = Clock::now();
    auto r = vorlu::signin::refresh_tokens(client, "refresh");
    const auto took = Clock::now() - started;
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.expected);
    // The limit is about 8 s. The lower bound allows for a little timer slack, and the upper one
    // stays under the server's 12 s delay, so the client must have given up by itself.
    EXPECT_GE(took, 7900ms);
    EXPECT_LT(took, 11s);
  }
}

// Uses no fixture, so no server is started for it. The 5 s limit lies below the 8 s reply
// time-out: a failed connection has to be reported at once and not waited out. The same holds for
// logout, which has no result to show it.
TEST(SigninHttpNoServer, NothingListeningIsUnavailable) {
  if (!isolated()) GTEST_SKIP() << "needs the isolated test world";
  for (const auto& call : reading_calls()) {
    SCOPED_TRACE(call.name);
    const auto started = Clock::now();
    EXPECT_EQ(outcome_text(call.run()), "Unavailable");
    EXPECT_LT(Clock::now() - started, 5s);
  }
  auto client = vorlu::signin::http_client();
  const auto started = Clock::now();
  vorlu::signin::logout_everywhere(client, "refresh");
  EXPECT_LT(Clock::now() - started, 5s);
}

// The body is not JSON and stalls for 6 s, yet the call must return in under 3 s for good and bad
// statuses alike.
TEST_F(SigninHttp, LogoutIgnoresEveryReply) {
  for (int status : {200, 401, 500}) {
    SCOPED_TRACE(status);
    server.on("POST", kLogoutPath, [status](const auto&) {
      Response r = Response::html(status, std::string(4000, '<'));
      r.delay_mid_body = 6s;
      return r;
    });
    auto client = vorlu::signin::http_client();
    const auto started = Clock::now();
    vorlu::signin::logout_everywhere(client, "refresh");
    EXPECT_LT(Clock::now() - started, 3s);
  }
  // One request per status: a 401 or 500 does not cause a repeat.
  EXPECT_EQ(server.requests_to(kLogoutPath).size(), 3u);
}

TEST(SigninHttpTls, ServerWithAnUntrustedCertificateIsUnavailable) {
  if (!isolated()) GTEST_SKIP() << "needs the isolated test world";
  // Uses a directory of its own, so that the certificate made here does not replace the one the
  // other tests run with.
  const std::string dir = std::string(std::getenv("VORLU_TEST_WORLD")) + "/self-signed";
  // The certificate carries the right host name and is valid for two days, so the missing trust is
  // the only reason left for the client to refuse it.
  const std::string cmd = "mkdir -p " + dir + " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=kb.vorlu.test"
                          " -addext subjectAltName=DNS:kb.vorlu.test -keyout " + dir + "/server.key -out " + dir +
                          "/server.pem >/dev/null 2>&1";
  // The command's output is discarded, so a missing or failing openssl shows up only through this
  // exit status.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  HttpsServer server({.cert_dir = dir});
  server.on("POST", kTicketPath, [](const auto&) { return Response::json(200, R"({"ticket":"0123456789abcdef"})"); });
  ASSERT_TRUE(server.start()) << server.error();
  auto client = vorlu::signin::http_client();
  auto r = vorlu::signin::mint_ticket(client, "tok");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), NetError::Unavailable);
  // The handshake has to fail before any HTTP is sent, so the access token does not reach the
  // server.
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
