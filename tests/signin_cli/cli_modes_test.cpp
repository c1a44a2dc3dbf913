// The command-line sign-in modes, each run as a separate process against the
// real keyring of the isolated world and a local stand-in of the platform.
// The test program re-runs itself as the child (VORLU_TEST_CLI_MODE), and
// runs the built vorlu-kb for the flag handling of the process entry.
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "shared-signin/src/record.hpp"
#include "shared-signin/src/secret_store.hpp"
#include "shared-signin/src/shared_dir.hpp"
#include "src/signin/cli_modes.hpp"
#include "tests/support/cli_mode_child.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/lock_holder.hpp"
#include "tests/support/process_run.hpp"

namespace {


using namespace std::chrono_literals;
using vorlu::test::ProcessResult;
using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The logout body is compared with this value character by character, so the record and the
// expected request must use the same constant.
constexpr const char* kToken = "cli-refresh-token-000001";

// Guards the fixture: its SetUp deletes the keyring record, which must not happen in a developer's
// own session.
bool isolated() { return std::getenv("VORLU_ISOLATED_INSIDE") != nullptr; }

// Takes env by value because the mode is appended to it; the tables that the callers pass stay
// unchanged. No arguments are given to the child, so the variable alone selects the mode.
ProcessResult run_mode(const char* mode, Env env = {}) {
  env.emplace_back("VORLU_TEST_CLI_MODE", mode);
  return vorlu::test::run_process({vorlu::test::self_exe()}, env, 30s);
}

// Writes the text as it is, without going through SharedRecord, so that a test can also store a
// record that does not count as valid. A failed ASSERT here returns from this helper and marks the
// test as failed, but the calling test goes on.
void store(std::string_view json) {
  ASSERT_TRUE(vorlu::signin::keyring_set(vorlu::signin::keyring_ids(), json));
}

// Builds the record with SharedRecord::create and its own to_json, so the stored form follows the
// library's format and not a copy of it in this test.
void store_valid() {
  auto record = vorlu::signin::SharedRecord::create("user_9", kToken);
  ASSERT_TRUE(record);
  store(record->to_json());
}

// False covers two cases: the read failed, or it worked and found no usable record. The outcome
// table relies on this, as its invalid record counts as absent.
bool has_record() {
  auto r = vorlu::signin::read_shared_record(vorlu::signin::keyring_ids());
  return r && r->has_value();
}

class CliModes : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the delete below, since a skip returns from SetUp at once and leaves the
    // keyring untouched.
    if (!isolated()) GTEST_SKIP() << "needs the isolated test world";
    ASSERT_TRUE(vorlu::signin::keyring_delete(vorlu::signin::keyring_ids()));
    // The route is registered before the server starts, so a child can never meet a server without
    // it. The empty object with status 200 is enough for a sign-out to succeed.
    server.on("POST", "/api/auth/logout", [](const auto&) { return vorlu::test::Response::json(200, "{}"); });
    ASSERT_TRUE(server.start()) << server.error();
  }
  vorlu::test::HttpsServer server;
};

// Runs each row in a fresh child and checks both streams, the exit code, the keyring afterwards
// and whether the platform was called. The rows with VORLU_SHARED_SIGNIN set to 0 expect the same
// results as those without it: the switch does not change these two modes.
TEST_F(CliModes, EveryOutcomeOnItsStreamWithItsExitCode) {
  enum class Stored { None, Valid, Invalid };
  struct Case {
    const char* what;
    Stored stored;
    const char* mode;
    Env env;
    int exit_code;
    const char* out;
    const char* err;
    bool record_after;
  };
  const Case cases[] = {
      {"state, nothing stored", Stored::None, "state", {}, 0, "shared sign-in: signed out\n", "", false},
      {"state, valid record", Stored::Valid, "state", {}, 0, "shared sign-in: signed in\n", "", true},
      {"state, invalid record", Stored::Invalid, "state", {}, 0, "shared sign-in: signed out\n", "", false},
      {"state, switched off for the shell", Stored::Valid, "state", {{"VORLU_SHARED_SIGNIN", "0"}}, 0,
       "shared sign-in: signed in\n", "", true},
      {"sign-out, nothing stored", Stored::None, "signout", {}, 0, "shared sign-in: signed out (no record)\n", "",
       false},
      {"sign-out, valid record", Stored::Valid, "signout", {}, 0, "shared sign-in: signed out (record removed)\n", "",
       false},
      {"sign-out, invalid record", Stored::Invalid, "signout", {}, 0, "shared sign-in: signed out (no record)\n", "",
       false},
      {"sign-out, switched off for the shell", Stored::Valid, "signout", {{"VORLU_SHARED_SIGNIN", "0"}}, 0,
       "shared sign-in: signed out (record removed)\n", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows such as "state, valid record" leave their record behind, so each row starts from an
    // empty keyring.
    ASSERT_TRUE(vorlu::signin::keyring_delete(vorlu::signin::keyring_ids()));
    if (c.stored == Stored::Valid) store_valid();
    // Well-formed JSON with v set to 2; the rows expect it to be treated like no record at all,
    // both by the state mode and by sign-out.
    if (c.stored == Stored::Invalid) store(R"({"v":2,"user_id":"u","refresh_token":"0123456789abcdef"})");
    // Without this, a logout sent in an earlier row would still be found by the check at the end
    // of this one.
    server.clear_requests();
    ProcessResult r = run_mode(c.mode, c.env);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(has_record(), c.record_after);
    // Only a valid record is signed out at the platform.
    const bool logout_sent = !server.requests_to("/api/auth/logout").empty();
    // The mode is wrapped in a string_view because comparing two const char pointers would compare
    // addresses, not text.
    EXPECT_EQ(logout_sent, std::string_view(c.mode) == "signout" && c.stored == Stored::Valid);
  }
}

// Puts a stamp in place that lies ahead of the clock, to show that sign-out moves past the stored
// value and does not simply write the current time.
TEST_F(CliModes, SignOutSendsTheStoredTokenAndAdvancesTheStamp) {
  store_valid();
  const auto dir = vorlu::signin::shared_dir();
  // An ofstream does not create missing directories, so the stamp could not be written without
  // this.
  std::filesystem::create_directories(dir);
  // One hour ahead, in milliseconds. If the clock reads 1000, the stored stamp is 3601000 and the
  // sign-out must leave 3601001; writing the clock alone would move the stamp backwards.
  const std::int64_t later = vorlu::signin::now_ms() + 3600'000;
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the child reads it.
  std::ofstream(dir / "signed-out-at") << later << "\n";
  ProcessResult r = run_mode("signout");
  EXPECT_EQ(r.exit_code, 0);
  auto req = server.wait_for_request("/api/auth/logout", 1s);
  ASSERT_TRUE(req);
  EXPECT_EQ(req->body, std::string(R"({"everywhere":true,"refreshToken":")") + kToken + R"("})");
  EXPECT_EQ(vorlu::signin::read_signed_out_at(dir), later + 1);
}

// The keyring is empty here, yet a stamp above 0 is expected in the directory named by the
// variable: sign-out stamps even when there is no record to remove. The lock file must be gone
// again afterwards.
TEST_F(CliModes, SignOutUsesTheNamedSigninDirectory) {
  const std::filesystem::path own = std::filesystem::path(std::getenv("VORLU_TEST_WORLD")) / "own-signin-dir";
  ProcessResult r = run_mode("signout", {{"VORLU_SIGNIN_DIR", own.string()}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_GT(vorlu::signin::read_signed_out_at(own), 0);
  EXPECT_FALSE(std::filesystem::exists(own / "device.lock"));
}

TEST_F(CliModes, SignOutAgainstALockHeldElsewhereIsBusy) {
  store_valid();
  // Has to stay in scope until the child has ended, or the child could get the lock and sign out.
  vorlu::test::LockHolder holder(vorlu::signin::shared_dir(), 5s);
  // Checked first, so that a busy answer below can be put down to this lock.
  ASSERT_TRUE(holder.holding());
  ProcessResult r = run_mode("signout");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "shared sign-in: sign-out failed (busy)\n");
  // A busy sign-out gives up before it changes anything: the record stays and the platform hears
  // nothing.
  EXPECT_TRUE(has_record());
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(CliModes, AnOutputLineThatCannotBeWrittenIsFatal) {
  // /dev/full refuses every write.
  ProcessResult r = vorlu::test::run_process({"/bin/sh", "-c", "exec \"$0\" >/dev/full", vorlu::test::self_exe()},
                                             {{"VORLU_TEST_CLI_MODE", "state"}}, 30s);
  EXPECT_EQ(r.signal, SIGABRT);
  EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
}

// The process entry's flag handling, through the built program.
class ProgramFlags : public CliModes {
 protected:
  void SetUp() override {
    CliModes::SetUp();
    // A skip in the base SetUp returns from that function only. Without this test the code below
    // would go on and build a string from VORLU_BUILD_DIR, which may be unset outside the isolated
    // world.
    if (IsSkipped()) return;
    program = std::string(std::getenv("VORLU_BUILD_DIR")) + "/vorlu-kb";
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "vorlu-kb is not built";
  }
  std::string program;
};

// Gives both flags in both orders, and each flag after other arguments. Where both appear, the
// state line is printed and the record is kept, so the order does not decide.
TEST_F(ProgramFlags, AnyPositionAndStateWinsOverSignOut) {
  struct Case {
    std::vector<std::string> args;
    const char* out;
    bool record_after;
  };
  const Case cases[] = {
      {{"--vorlu-signin-state"}, "shared sign-in: signed in\n", true},
      {{"https://kb.vorlu.test/app/kb", "--vorlu-signin-state"}, "shared sign-in: signed in\n", true},
      {{"--vorlu-signout", "--vorlu-signin-state"}, "shared sign-in: signed in\n", true},
      {{"--vorlu-signin-state", "--vorlu-signout"}, "shared sign-in: signed in\n", true},
      {{"x", "y", "--vorlu-signout"}, "shared sign-in: signed out (record removed)\n", false},
      {{"https://kb.vorlu.test/app/kb?a=1", "--vorlu-signout"}, "shared sign-in: signed out (record removed)\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ASSERT_TRUE(vorlu::signin::keyring_delete(vorlu::signin::keyring_ids()));
    // Every row needs a record: the sign-out rows remove it, and the state rows are told apart
    // from them by its being kept.
    store_valid();
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ProcessResult r = vorlu::test::run_process(argv, {}, 30s);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(has_record(), c.record_after);
  }
  // A flag that differs in case or has more text is no flag: the program
  // would open a window then, which this test does not do.
}

// The same busy case as for the mode child, now through the built program, to show that exit code
// 2 and the error line pass through the process entry.
TEST_F(ProgramFlags, BusyFromTheProgram) {
  store_valid();
  vorlu::test::LockHolder holder(vorlu::signin::shared_dir(), 5s);
  ASSERT_TRUE(holder.holding());
  ProcessResult r = vorlu::test::run_process({program, "--vorlu-signout"}, {}, 30s);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "shared sign-in: sign-out failed (busy)\n");
  EXPECT_EQ(r.out, "");
}

}  // namespace
