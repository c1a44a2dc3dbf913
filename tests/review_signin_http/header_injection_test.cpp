// A token a page hands to the sign-in (its access token for the ticket
// request) must stay inside the one Authorization header: line breaks in it
// must never add headers or a second request on the platform's connection.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "shared-signin/src/net/http_client.hpp"
#include "tests/support/https_server.hpp"

namespace {

using namespace std::chrono_literals;
using vorlu::test::HttpsServer;
using vorlu::test::Response;

constexpr const char* kTicketPath = "/api/sso/ticket";

TEST(SigninHeaderInjection, LineBreaksInTheAccessTokenAddNoHeaderAndNoRequest) {
  if (!std::getenv("VORLU_ISOLATED_INSIDE")) GTEST_SKIP() << "needs the isolated test world";
  HttpsServer server;
  server.on("POST", kTicketPath, [](const vorlu::test::Request&) {
    return Response::json(200, R"({"ticket":"0123456789abcdef0123"})");
  });
  server.on("*", "/smuggled", [](const vorlu::test::Request&) { return Response::json(200, "{}"); });
  ASSERT_TRUE(server.start()) << server.error();
  const char* tokens[] = {
      "tok\r\nX-Injected: yes",
      "tok\nX-Injected: yes",
      "tok\rX-Injected: yes",
      "tok\r\n\r\nGET /smuggled HTTP/1.1\r\nHost: kb.vorlu.test\r\nX-Injected: yes\r\n\r\n",
  };
  for (const char* token : tokens) {
    SCOPED_TRACE(::testing::PrintToString(std::string(token)));
    auto client = vorlu::signin::http_client();
    EXPECT_FALSE(vorlu::signin::mint_ticket(client, token)) << "sent as if it were a token";
  }
  // The same road carries a plain token, in its one header.
  auto client = vorlu::signin::http_client();
  auto plain = vorlu::signin::mint_ticket(client, "plain-token");
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, "0123456789abcdef0123");
  auto seen = server.wait_for_request(kTicketPath, 5s);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->header("authorization"), "Bearer plain-token");
  for (const auto& r : server.requests()) {
    SCOPED_TRACE(r.method + " " + r.target);
    EXPECT_NE(r.path, "/smuggled") << "a second request was smuggled in";
    EXPECT_FALSE(r.has_header("x-injected")) << "a header was injected";
  }
}

}  // namespace
