// The mint, adopt and forget workers against the real keyring of the
// isolated world and a local stand-in of the platform.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "shared-signin/src/record.hpp"
#include "shared-signin/src/secret_store.hpp"
#include "shared-signin/src/shared_dir.hpp"
#include "shared-signin/src/workers.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/lock_holder.hpp"

namespace {

using namespace std::chrono_literals;
using vorlu::signin::SharedRecord;
using vorlu::test::Response;

// Runs the workers for real and checks what each run leaves behind: the returned result, the exact
// line on standard error, the record in the keyring and the requests the server saw. Minting
// trades an access token for a ticket and redeems that for a session, adopting starts at the
// ticket, and forgetting removes the record. serve() sets the replies of the two exchange
// endpoints, while store_kept() plants a record whose token differs from the served one, so the
// token found afterwards tells whether a worker wrote.
constexpr const char* kTicketPath = "/api/sso/ticket";
constexpr const char* kSessionPath = "/api/sso/client-session";
constexpr const char* kKeptToken = "kept-refresh-token-00001";
constexpr const char* kGoodTicket = R"({"ticket":"0123456789abcdef-tk"})";
constexpr const char* kGoodSession = R"({"user":{"id":"user-42"},"token":"acc","refreshToken":"fresh-refresh-token-0042"})";

bool isolated() { return std::getenv("VORLU_ISOLATED_INSIDE") != nullptr; }

// A failed read is reported as a test failure and then returned as "no record", so a test that
// expects absence can't pass on a broken keyring.
std::optional<SharedRecord> stored() {
  auto r = vorlu::signin::read_shared_record(vorlu::signin::keyring_ids());
  EXPECT_TRUE(r);
  return r ? *r : std::nullopt;
}

// A failed ASSERT here returns from this helper only; the calling test goes on with the failure
// recorded.
void store_kept() {
  auto record = SharedRecord::create("kept_user", kKeptToken);
  ASSERT_TRUE(record);
  ASSERT_TRUE(vorlu::signin::keyring_set(vorlu::signin::keyring_ids(), record->to_json()));
}

// Folds the error text and both success values into one string, so that a table can name any
// outcome, such as "refused" or "true".
std::string result_text(const std::expected<bool, std::string>& r) {
  if (!r) return r.error();
  return *r ? "true" : "false";
}

struct Outcome {
  std::string result;
  std::string log;
};

// The worker has to run between the start and the end of the capture, and its result is taken
// first, so the log holds what it wrote before it returned.
template <class F>
Outcome capture(F run) {
  ::testing::internal::CaptureStderr();
  auto r = run();
  return {result_text(r), ::testing::internal::GetCapturedStderr()};
}

class Workers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!isolated()) GTEST_SKIP() << "needs the isolated test world";
    ASSERT_TRUE(vorlu::signin::keyring_delete(vorlu::signin::keyring_ids()));
    // Clears the lock and sign-out state of earlier tests. It also lets a test take the mere
    // existence of this directory as proof that a worker made it.
    std::filesystem::remove_all(vorlu::signin::shared_dir());
    ASSERT_TRUE(server.start()) << server.error();
  }
  // The handlers hold copies of the replies, so they outlive the arguments and answer every
  // request alike. Calling this again sets new replies for the next case.
  void serve(Response ticket, Response session) {
    server.on("POST", kTicketPath, [ticket](const auto&) { return ticket; });
    server.on("POST", kSessionPath, [session](const auto&) { return session; });
  }
  // gtest builds a new fixture object for each test, so the list of received requests starts
  // empty.
  vorlu::test::HttpsServer server;
};

TEST_F(Workers, MintOutcomesLeaveAStoredRecordAlone) {
  struct Case {
    const char* what;
    Response ticket;
    Response session;
    const char* result;
  };
  const std::string id65(65, 'a');
  // Status 401 or 403 gives "refused" and the other error statuses give "unavailable", from either
  // endpoint. A 200 reply with unusable content is "bad-reply", an empty user id included.
  // "no-vault" is for a session whose values do not fit a record: an id of 65 characters or with a
  // dot, or a refresh token of 15.
  const Case cases[] = {
      {"ticket 401", Response::json(401, "{}"), Response::json(200, kGoodSession), "refused"},
      {"ticket 403", Response::json(403, "{}"), Response::json(200, kGoodSession), "refused"},
      {"ticket 500", Response::text(500, "x"), Response::json(200, kGoodSession), "unavailable"},
      {"ticket of 15 bytes", Response::json(200, R"({"ticket":"123456789012345"})"), Response::json(200, kGoodSession),
       "bad-reply"},
      {"session 401", Response::json(200, kGoodTicket), Response::json(401, "{}"), "refused"},
      {"session 404", Response::json(200, kGoodTicket), Response::text(404, "x"), "unavailable"},
      {"session html", Response::json(200, kGoodTicket), Response::html(200, "<p>"), "bad-reply"},
      {"session empty user id", Response::json(200, kGoodTicket),
       Response::json(200, R"({"user":{"id":""},"token":"a","refreshToken":"fresh-refresh-token-0042"})"),
       "bad-reply"},
      {"session user id of 65", Response::json(200, kGoodTicket),
       Response::json(200, R"({"user":{"id":")" + id65 + R"("},"token":"a","refreshToken":"fresh-refresh-token-0042"})"),
       "no-vault"},
      {"session refresh token of 15", Response::json(200, kGoodTicket),
       Response::json(200, R"({"user":{"id":"u"},"token":"a","refreshToken":"123456789012345"})"), "no-vault"},
      {"session user id with a dot", Response::json(200, kGoodTicket),
       Response::json(200, R"({"user":{"id":"u.1"},"token":"a","refreshToken":"fresh-refresh-token-0042"})"),
       "no-vault"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    store_kept();
    serve(c.ticket, c.session);
    auto out = capture([] { return vorlu::signin::mint_worker(vorlu::signin::shared_dir(), "page-access-token"); });
    EXPECT_EQ(out.result, c.result);
    // The whole log is compared, so an extra line or a leaked token would fail the test.
    EXPECT_EQ(out.log, std::string("[vorlu-signin] mint: ") + c.result + "\n");
    auto after = stored();
    ASSERT_TRUE(after) << "a failed worker removed the stored record";
    EXPECT_EQ(after->refresh_token(), kKeptToken);
    // The lock file has to be gone once the worker has returned, after failures too.
    EXPECT_FALSE(std::filesystem::exists(vorlu::signin::shared_dir() / "device.lock"));
  }
}

TEST_F(Workers, MintStoresTheRecordOfTheRedeemedTicket) {
  // With an older record in place, the checks below show that a successful mint replaces it.
  store_kept();
  serve(Response::json(200, kGoodTicket), Response::json(200, kGoodSession));
  const auto before = vorlu::signin::now_ms();
  auto out = capture([] { return vorlu::signin::mint_worker(vorlu::signin::shared_dir(), "  spaced-token "); });
  EXPECT_EQ(out.result, "true");
  EXPECT_EQ(out.log, "[vorlu-signin] mint: shared record written\n");
  auto after = stored();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->user_id(), "user-42");
  EXPECT_EQ(after->refresh_token(), "fresh-refresh-token-0042");
  // Not a strict comparison, because the record may be written in the same millisecond in which
  // `before` was taken.
  EXPECT_GE(after->updated_at(), before);

  auto ticket = server.wait_for_request(kTicketPath, 1s);
  ASSERT_TRUE(ticket);
  // Sent as the page gave it: the leading spaces survive (the server drops
  // only what HTTP itself trims at the end of a header).
  EXPECT_EQ(ticket->header("authorization"), "Bearer   spaced-token");
  auto session = server.wait_for_request(kSessionPath, 1s);
  ASSERT_TRUE(session);
  // Only the ticket is sent on; the access token has no place in this body.
  EXPECT_EQ(session->body, R"({"ticket":"0123456789abcdef-tk"})");
}

TEST_F(Workers, BlankInputsTakeNoLockAndSendNothing) {
  serve(Response::json(200, kGoodTicket), Response::json(200, kGoodSession));
  struct Case {
    const char* what;
    bool mint;
    std::string input;
    const char* log;
  };
  // Blank is judged by Unicode white space, so a no-break space followed by an ideographic space
  // counts as empty too.
  const Case cases[] = {
      {"mint, spaces", true, "  \t ", "[vorlu-signin] mint: bad-token\n"},
      {"mint, empty", true, "", "[vorlu-signin] mint: bad-token\n"},
      {"mint, no-break and ideographic spaces", true, "\xc2\xa0\xe3\x80\x80", "[vorlu-signin] mint: bad-token\n"},
      {"adopt, spaces", false, " \n ", "[vorlu-signin] adopt: bad-ticket\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto out = capture([&] {
      return c.mint ? vorlu::signin::mint_worker(vorlu::signin::shared_dir(), c.input)
                    : vorlu::signin::adopt_worker(vorlu::signin::shared_dir(), c.input);
    });
    EXPECT_EQ(out.result, c.mint ? "bad-token" : "bad-ticket");
    EXPECT_EQ(out.log, c.log);
    EXPECT_FALSE(std::filesystem::exists(vorlu::signin::shared_dir())) << "the lock's directory was made";
  }
  // Leaves a request that was sent late time to arrive before the list is checked.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(Workers, AdoptRedeemsTheTicketAsGiven) {
  // The ticket endpoint would answer 500, so an adopt that asked for a ticket of its own could not
  // pass for a good one.
  serve(Response::json(500, "{}"), Response::json(200, kGoodSession));
  auto out = capture([] { return vorlu::signin::adopt_worker(vorlu::signin::shared_dir(), " tk-1 "); });
  EXPECT_EQ(out.result, "true");
  EXPECT_EQ(out.log, "[vorlu-signin] adopt: shared record written\n");
  auto session = server.wait_for_request(kSessionPath, 1s);
  ASSERT_TRUE(session);
  // Trimming serves only to detect a blank ticket. One that has content is sent with its spaces.
  EXPECT_EQ(session->body, R"({"ticket":" tk-1 "})");
  EXPECT_TRUE(server.requests_to(kTicketPath).empty());
  auto after = stored();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->user_id(), "user-42");

  store_kept();
  // The second half covers failure: a refused ticket must leave the planted record alone.
  serve(Response::json(500, "{}"), Response::json(403, "{}"));
  out = capture([] { return vorlu::signin::adopt_worker(vorlu::signin::shared_dir(), "tk-2"); });
  EXPECT_EQ(out.result, "refused");
  EXPECT_EQ(out.log, "[vorlu-signin] adopt: refused\n");
  after = stored();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->refresh_token(), kKeptToken);
}

TEST_F(Workers, LockHeldElsewhereIsBusy) {
  store_kept();
  serve(Response::json(200, kGoodTicket), Response::json(200, kGoodSession));
  // The hold must outlast both runs below; if it ended sooner, a worker could get the lock and
  // would no longer report "busy".
  vorlu::test::LockHolder holder(vorlu::signin::shared_dir(), 8s);
  ASSERT_TRUE(holder.holding());
  struct Case {
    const char* what;
    std::function<std::expected<bool, std::string>()> run;
    const char* log;
  };
  const Case cases[] = {
      {"mint", [] { return vorlu::signin::mint_worker(vorlu::signin::shared_dir(), "tok"); },
       "[vorlu-signin] mint: busy\n"},
      {"forget", [] { return vorlu::signin::forget_worker(vorlu::signin::shared_dir()); },
       "[vorlu-signin] forget: busy\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto out = capture(c.run);
    EXPECT_EQ(out.result, "busy");
    EXPECT_EQ(out.log, c.log);
  }
  // The lock comes before any other effect: without it nothing is sent, and the record stays even
  // though forget was among the runs.
  EXPECT_TRUE(server.requests().empty());
  auto after = stored();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->refresh_token(), kKeptToken);
}

TEST_F(Workers, ForgetSaysWhetherARecordExisted) {
  server.on("POST", "/api/auth/logout", [](const auto&) { return Response::json(200, "{}"); });
  store_kept();
  auto out = capture([] { return vorlu::signin::forget_worker(vorlu::signin::shared_dir()); });
  EXPECT_EQ(out.result, "true");
  EXPECT_EQ(out.log, "[vorlu-signin] forget: record removed\n");
  EXPECT_FALSE(stored());
  const auto first = vorlu::signin::read_signed_out_at(vorlu::signin::shared_dir());
  EXPECT_GT(first, 0);
  // Forgetting with no record is a success with the value false, not an error.
  out = capture([] { return vorlu::signin::forget_worker(vorlu::signin::shared_dir()); });
  EXPECT_EQ(out.result, "false");
  EXPECT_EQ(out.log, "[vorlu-signin] forget: no record\n");
  // The sign-out time moves on even when there was nothing to remove. The comparison is strict, so
  // an equal time would fail.
  EXPECT_GT(vorlu::signin::read_signed_out_at(vorlu::signin::shared_dir()), first);
  // Two runs but one logout request: the second run had no record to sign out.
  EXPECT_EQ(server.requests_to("/api/auth/logout").size(), 1u);
}

}  // namespace
