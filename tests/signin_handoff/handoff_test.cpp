// The start-up hand-off against the real keyring of the isolated world and a
// local HTTPS server standing in for the platform at https://kb.vorlu.test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "shared-signin/src/handoff.hpp"
#include "shared-signin/src/record.hpp"
#include "shared-signin/src/secret_store.hpp"
#include "shared-signin/src/shared_dir.hpp"
#include "shared-signin/src/signin_switch.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/lock_holder.hpp"

namespace {

using namespace std::chrono_literals;
using vorlu::signin::SharedRecord;
using vorlu::test::HttpsServer;
using vorlu::test::Response;

// Scripts the refresh and ticket replies, runs start_up_handoff once per case, and checks the
// returned address and the log line, and in many cases also the keyring record, the lock file and
// the requests sent. The order of a run shows in the results: baseline stamp, lock, record,
// refresh, storing the renewed token, ticket. The keyring, the shared directory and
// last_signed_out_at live outside the fixture, which empties only the keyring, so a test sets the
// rest itself before the run.
constexpr const char* kPanel = "https://kb.vorlu.test/app/kb?standalone=1&sv=1.1.0.11";
constexpr const char* kRefreshPath = "/api/auth/refresh";
constexpr const char* kTicketPath = "/api/sso/ticket";
constexpr const char* kStoredToken = "stored-refresh-token-0001";
constexpr const char* kNewToken = "renewed-refresh-token-0002";
// The slash and the plus must come out as %2F and %2B in the hand-off address; a bare plus in a
// query can be read back as a space.
constexpr const char* kTicket = "ticket/0123456789+abc";

bool isolated() { return std::getenv("VORLU_ISOLATED_INSIDE") != nullptr; }

// ASSERT_TRUE leaves only this helper, so after a failed store the calling test is marked failed
// but still runs on.
void store_record(const char* user, const char* token) {
  auto record = SharedRecord::create(user, token);
  ASSERT_TRUE(record);
  ASSERT_TRUE(vorlu::signin::keyring_set(vorlu::signin::keyring_ids(), record->to_json()));
}

// An unreadable keyring returns nullopt just like a missing item, so the EXPECT is what keeps a
// read error from passing as "record absent". ASSERT cannot be used in a function that returns a
// value.
std::optional<SharedRecord> stored_record() {
  auto r = vorlu::signin::read_shared_record(vorlu::signin::keyring_ids());
  EXPECT_TRUE(r) << "the keyring could not be read";
  return r ? *r : std::nullopt;
}

// The temporary stream closes at the end of its statement, so the file is complete before the
// hand-off reads it.
void write_stamp(std::int64_t stamp) {
  auto dir = vorlu::signin::shared_dir();
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "signed-out-at") << stamp << "\n";
}

struct HandoffRun {
  std::string address;
  std::string log;
};

// Captures stderr around this one call only, so the log can be compared as a whole and not
// searched for a line.
HandoffRun run_handoff(const std::string& start_url) {
  ::testing::internal::CaptureStderr();
  std::string address = vorlu::signin::start_up_handoff(start_url);
  return {address, ::testing::internal::GetCapturedStderr()};
}

// Holds the full line with its newline; compared for equality, it also rules out any further
// output.
std::string own_signin(const char* text) { return std::string("[vorlu-signin] start: own sign-in (") + text + ")\n"; }

class Handoff : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!isolated()) GTEST_SKIP() << "needs the isolated test world";
    unsetenv("VORLU_SHARED_SIGNIN");
    // Must succeed with no item present as well, since the keyring may already be empty here.
    ASSERT_TRUE(vorlu::signin::keyring_delete(vorlu::signin::keyring_ids()));
    ASSERT_TRUE(server.start()) << server.error();
  }
  // GoogleTest runs this after a failed or skipped test too, so the switch set by one test does
  // not reach the next.
  void TearDown() override { unsetenv("VORLU_SHARED_SIGNIN"); }
  HttpsServer server;
};

TEST_F(Handoff, FailuresByServerBehaviour) {
  // Old and Renewed tell on which side of the token swap a run stopped: the renewed record is
  // stored before the ticket is asked for.
  enum class After { Absent, Old, Renewed };
  struct Case {
    const char* what;
    bool stored;
    Response refresh;
    Response ticket;
    const char* failure;
    After after;
  };
  const std::string renewed = std::string(R"({"token":"new-access","refreshToken":")") + kNewToken + R"("})";
  // A 401 or 403 from either request deletes the record. Other unusable replies leave it and log
  // "offline", while a refresh token that is a string but too short or holds a space logs
  // "no-vault". The numeric token has 17 digits, so it fails for its type and not its length.
  const Case cases[] = {
      {"no item", false, Response::json(200, renewed), Response::json(200, "{}"), "no-record", After::Absent},
      {"refresh 401", true, Response::json(401, "{}"), Response::json(200, "{}"), "refused", After::Absent},
      {"refresh 403", true, Response::json(403, "{}"), Response::json(200, "{}"), "refused", After::Absent},
      {"refresh 503", true, Response::text(503, "later"), Response::json(200, "{}"), "offline", After::Old},
      {"refresh not json", true, Response::html(200, "<p>"), Response::json(200, "{}"), "offline", After::Old},
      {"refreshToken a number", true, Response::json(200, R"({"token":"a","refreshToken":12345678901234567})"),
       Response::json(200, "{}"), "offline", After::Old},
      {"refreshToken of 15 bytes", true, Response::json(200, R"({"token":"a","refreshToken":"123456789012345"})"),
       Response::json(200, "{}"), "no-vault", After::Old},
      {"refreshToken with a space", true,
       Response::json(200, R"({"token":"a","refreshToken":"1234567890 12345678"})"), Response::json(200, "{}"),
       "no-vault", After::Old},
      {"ticket 401", true, Response::json(200, renewed), Response::json(401, "{}"), "refused", After::Absent},
      {"ticket of 15 bytes", true, Response::json(200, renewed), Response::json(200, R"({"ticket":"123456789012345"})"),
       "offline", After::Renewed},
      {"ticket 500", true, Response::json(200, renewed), Response::text(500, "boom"), "offline", After::Renewed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(vorlu::signin::keyring_delete(vorlu::signin::keyring_ids()));
    if (c.stored) store_record("user_1", kStoredToken);
    server.clear_requests();
    // The handlers refer to the table row, which outlives the run that calls them.
    server.on("POST", kRefreshPath, [&](const auto&) { return c.refresh; });
    server.on("POST", kTicketPath, [&](const auto&) { return c.ticket; });

    HandoffRun run = run_handoff(kPanel);
    EXPECT_EQ(run.address, kPanel);
    EXPECT_EQ(run.log, own_signin(c.failure));
    // Failure paths must release the lock as well, or the next row would find it held.
    EXPECT_FALSE(std::filesystem::exists(vorlu::signin::shared_dir() / "device.lock")) << "lock not released";

    auto after = stored_record();
    switch (c.after) {
      case After::Absent:
        EXPECT_FALSE(after);
        break;
      case After::Old:
        ASSERT_TRUE(after);
        EXPECT_EQ(after->refresh_token(), kStoredToken);
        break;
      case After::Renewed:
        ASSERT_TRUE(after);
        EXPECT_EQ(after->refresh_token(), kNewToken);
        // The refresh reply names no user, so the id has to be carried over from the old record.
        EXPECT_EQ(after->user_id(), "user_1");
        break;
    }
    if (!c.stored) {
      EXPECT_TRUE(server.requests().empty()) << "no record, yet a request was sent";
    }
  }
}

// The 401 handler stays installed for the second start, so a request made there would log
// "refused" instead of "no-record".
TEST_F(Handoff, RefusedRecordIsGoneAtTheNextStart) {
  store_record("user_1", kStoredToken);
  server.on("POST", kRefreshPath, [](const auto&) { return Response::json(401, "{}"); });
  EXPECT_EQ(run_handoff(kPanel).log, own_signin("refused"));
  server.clear_requests();
  EXPECT_EQ(run_handoff(kPanel).log, own_signin("no-record"));
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(Handoff, SuccessGivesTheHandoffAddressAndStoresTheRenewedRecord) {
  struct Case {
    const char* start_url;
    const char* next;
  };
  // The next parameter is path, query and fragment, encoded once as a whole: the existing a%20b
  // becomes a%2520b, and #top becomes %23top.
  const Case cases[] = {
      {kPanel, "%2Fapp%2Fkb%3Fstandalone%3D1%26sv%3D1.1.0.11"},
      {"https://kb.vorlu.test/app/kb/deep?x=1&y=a%20b#top", "%2Fapp%2Fkb%2Fdeep%3Fx%3D1%26y%3Da%2520b%23top"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start_url);
    store_record("user_1", kStoredToken);
    server.clear_requests();
    server.on("POST", kRefreshPath, [](const auto&) {
      return Response::json(200, std::string(R"({"token":"new-access","refreshToken":")") + kNewToken + R"("})");
    });
    server.on("POST", kTicketPath, [](const auto&) {
      return Response::json(200, std::string(R"({"ticket":")") + kTicket + R"("})");
    });
    const auto before = vorlu::signin::now_ms();
    HandoffRun run = run_handoff(c.start_url);
    EXPECT_EQ(run.log, "[vorlu-signin] start: shared session \u2192 ticket hand-off\n");
    EXPECT_EQ(run.address,
              std::string("https://kb.vorlu.test/api/sso/session?ticket=ticket%2F0123456789%2Babc&next=") + c.next);

    auto refresh = server.wait_for_request(kRefreshPath, 1s);
    ASSERT_TRUE(refresh);
    EXPECT_EQ(refresh->body, std::string(R"({"refreshToken":")") + kStoredToken + R"("})");
    auto ticket = server.wait_for_request(kTicketPath, 1s);
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket->header("authorization"), "Bearer new-access");

    auto after = stored_record();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->user_id(), "user_1");
    EXPECT_EQ(after->refresh_token(), kNewToken);
    // Equality is allowed because both times may fall in the same millisecond.
    EXPECT_GE(after->updated_at(), before);
    EXPECT_FALSE(std::filesystem::exists(vorlu::signin::shared_dir() / "device.lock"));
  }
}

TEST_F(Handoff, LockHeldByAnotherProcessIsBusyAfterTheBaseline) {
  store_record("user_1", kStoredToken);
  write_stamp(777);
  // Zeroed first, so that the 777 seen later can only come from this run.
  vorlu::signin::exchange_last_signed_out_at(0);
  vorlu::test::LockHolder holder(vorlu::signin::shared_dir(), 4s);
  ASSERT_TRUE(holder.holding());
  const auto started = std::chrono::steady_clock::now();
  HandoffRun run = run_handoff(kPanel);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(run.log, own_signin("busy"));
  EXPECT_EQ(run.address, kPanel);
  // The bounds bracket a wait of about 3 s: long enough to show that the hand-off waited, short
  // enough to show that it gave up before the holder's 4 s ended.
  EXPECT_GE(took, 2900ms);
  EXPECT_LT(took, 3900ms);
  EXPECT_EQ(vorlu::signin::last_signed_out_at.load(), 777);
  EXPECT_TRUE(server.requests().empty());
  // Lets the holder finish first, so that its lock does not reach into the next test.
  holder.wait();
  auto after = stored_record();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->refresh_token(), kStoredToken);
}

// A stored record and a 401 handler are set up so that any work done in spite of the switch would
// show as a deleted record. The value " 0\n" shows that white space around the zero does not
// matter.
TEST_F(Handoff, SwitchedOffTouchesNothing) {
  store_record("user_1", kStoredToken);
  server.on("POST", kRefreshPath, [](const auto&) { return Response::json(401, "{}"); });
  std::filesystem::remove_all(vorlu::signin::shared_dir());
  vorlu::signin::exchange_last_signed_out_at(0);
  setenv("VORLU_SHARED_SIGNIN", " 0\n", 1);
  HandoffRun run = run_handoff(kPanel);
  EXPECT_EQ(run.log, "[vorlu-signin] start: off\n");
  EXPECT_EQ(run.address, kPanel);
  EXPECT_FALSE(std::filesystem::exists(vorlu::signin::shared_dir())) << "the shared directory was made";
  EXPECT_EQ(vorlu::signin::last_signed_out_at.load(), 0);
  EXPECT_TRUE(server.requests().empty());
  auto after = stored_record();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->refresh_token(), kStoredToken);
}

// The stamp is lower than the value in memory and the keyring is empty: the baseline is replaced,
// not raised to a maximum, and is taken even when there is no record.
TEST_F(Handoff, BaselineIsTakenFromTheStampFile) {
  write_stamp(123456);
  vorlu::signin::exchange_last_signed_out_at(999999999);
  EXPECT_EQ(run_handoff(kPanel).log, own_signin("no-record"));
  EXPECT_EQ(vorlu::signin::last_signed_out_at.load(), 123456) << "the exchange may lower the value";
}

}  // namespace
