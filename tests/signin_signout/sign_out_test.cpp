// Sign-out everywhere against a real keyring and a local stand-in for the
// platform: what is sent, what is deleted, and how the stamp advances.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "shared-signin/src/device_lock.hpp"
#include "shared-signin/src/record.hpp"
#include "shared-signin/src/secret_store.hpp"
#include "shared-signin/src/shared_dir.hpp"
#include "shared-signin/src/sign_out.hpp"
#include "shared-signin/src/signin_config.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/scratch_env.hpp"

namespace vorlu::signin {
namespace {

using namespace std::chrono_literals;
using testing::ScratchDir;

// Runs sign_out_everywhere() against a real keyring, a scratch directory and a local HTTPS server,
// and looks at all three afterwards. The fixture starts each test with an empty keyring entry and
// a shared directory that does not exist yet; a test then adds a server, a stored record or an
// earlier stamp as it needs. A successful call yields true if a valid record was stored and false
// if not, whether or not the platform could be reached. Failures must leave the stored record in
// place.
constexpr const char* kLogoutPath = "/api/auth/logout";
const std::string kToken = "refreshTok/en+0123=~";

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool item_exists() {
  // The keyring is queried through a separate program, so a deletion is not judged by the library
  // that performed it. Output is discarded because a lookup prints the secret; the exit status
  // alone tells.
  std::string cmd = "secret-tool lookup service '" + keyring_ids().service +
                    "' username shared target default >/dev/null 2>&1";
  int st = std::system(cmd.c_str());
  // The status counts only after a normal exit, so a process ended by a signal is not taken for a
  // found item.
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

TEST(SigninErrorText, NamesEachKind) {
  EXPECT_EQ(SigninError::busy().text(), "busy");
  EXPECT_EQ(SigninError::refused().text(), "refused");
  EXPECT_EQ(SigninError::no_vault().text(), "no-vault");
  EXPECT_EQ(SigninError::other("bad-ticket").text(), "bad-ticket");
  EXPECT_EQ(SigninError::other("unavailable").kind(), SigninError::Kind::Other);
}

TEST(NextStamp, IsTheLaterOfNowAndOneMore) {
  EXPECT_EQ(next_signed_out_at(0, 1000), 1000);
  EXPECT_EQ(next_signed_out_at(999, 1000), 1000);
  EXPECT_EQ(next_signed_out_at(1000, 1000), 1001);
  EXPECT_EQ(next_signed_out_at(5000, 1000), 5001);
  // Adding one to the largest value would overflow, so the result falls back to now. Otherwise it
  // is the greater of the two: 999 gives 1000, 1000 gives 1001.
  EXPECT_EQ(next_signed_out_at(INT64_MAX, 1000), 1000);
  EXPECT_EQ(next_signed_out_at(-5, 1000), 1000);
}

class SignOut : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("VORLU_ISOLATED_INSIDE") == nullptr) GTEST_SKIP() << "needs the isolated world";
    config.keyring = keyring_ids();
    config.dir = scratch.path() / "shared";
    config.http = http_client();
    // The entry may well be absent here, so deleting nothing has to count as success. The lock
    // timeout in config is left at its default, on which the waiting time in the busy test
    // depends.
    ASSERT_TRUE(keyring_delete(config.keyring));
  }
  void TearDown() override {
    // GoogleTest calls TearDown even when SetUp skipped, so the guard is repeated; without it a
    // run outside the isolated environment would delete from the user's own keyring.
    if (std::getenv("VORLU_ISOLATED_INSIDE") != nullptr) (void)keyring_delete(config.keyring);
  }
  void serve() {
    server.on("POST", kLogoutPath, [](const vorlu::test::Request&) {
      return vorlu::test::Response::json(200, "{}");
    });
    ASSERT_TRUE(server.start()) << server.error();
  }
  void store_valid() {
    auto rec = SharedRecord::create("u_1", kToken);
    ASSERT_TRUE(rec);
    ASSERT_TRUE(keyring_set(config.keyring, rec->to_json()));
  }
  void write_stamp(const std::string& text) {
    // An output stream does not create directories, and the shared directory does not exist before
    // this.
    std::filesystem::create_directories(config.dir);
    std::ofstream(config.dir / "signed-out-at", std::ios::binary) << text;
  }
  std::filesystem::path stamp_file() const { return config.dir / "signed-out-at"; }

  ScratchDir scratch;
  SharedSigninConfig config;
  vorlu::test::HttpsServer server;
};

TEST_F(SignOut, NothingStoredSendsNothingAndAdvancesTheStamp) {
  serve();
  std::int64_t before = now_ms();
  auto r = sign_out_everywhere(config);
  std::int64_t after = now_ms();
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_FALSE(*r);
  EXPECT_TRUE(server.requests_to(kLogoutPath).empty());
  std::string text = slurp(stamp_file());
  ASSERT_TRUE(text.ends_with("\n"));
  std::int64_t stamp = read_signed_out_at(config.dir);
  // Reading the number back and printing it again proves the file holds plain decimal digits and
  // one line feed, with nothing the tolerant parser would have skipped.
  EXPECT_EQ(text, std::to_string(stamp) + "\n");
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
  EXPECT_FALSE(std::filesystem::exists(config.dir / "device.lock"));
}

TEST_F(SignOut, ValidRecordIsLoggedOutAndDeleted) {
  serve();
  store_valid();
  auto r = sign_out_everywhere(config);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_TRUE(*r);
  auto req = server.wait_for_request(kLogoutPath, 5s);
  ASSERT_TRUE(req);
  EXPECT_EQ(req->method, "POST");
  // The request uses its own key, refreshToken, not the refresh_token of the stored record, and
  // the token's slash, plus and equals signs go out unescaped.
  EXPECT_TRUE(req->body == R"({"everywhere":true,"refreshToken":")" + kToken + "\"}");
  EXPECT_FALSE(item_exists());
  EXPECT_GT(read_signed_out_at(config.dir), 0);
  EXPECT_FALSE(std::filesystem::exists(config.dir / "device.lock"));
}

TEST_F(SignOut, InvalidStoredTextIsDeletedWithoutARequest) {
  serve();
  // The token itself is well formed and only the version is wrong, yet it must not be sent. The
  // entry is deleted all the same.
  ASSERT_TRUE(keyring_set(config.keyring,
                          R"({"v":2,"user_id":"u_1","refresh_token":"refreshTok/en+0123=~"})"));
  auto r = sign_out_everywhere(config);
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  EXPECT_TRUE(server.requests_to(kLogoutPath).empty());
  EXPECT_FALSE(item_exists());
  EXPECT_GT(read_signed_out_at(config.dir), 0);
}

TEST_F(SignOut, UnreachablePlatformDoesNotStopTheLocalSignOut) {
  // Nothing listens on the platform's port in this world.
  store_valid();
  auto r = sign_out_everywhere(config);
  ASSERT_TRUE(r);
  // True although no server was started: the result reports the record that was found, not an
  // answer from the platform.
  EXPECT_TRUE(*r);
  EXPECT_FALSE(item_exists());
  EXPECT_GT(read_signed_out_at(config.dir), 0);
}

struct StampCase {
  std::string name;
  std::string previous;  // file text
  bool expect_previous_plus_one;
};

TEST_F(SignOut, StampIsTheLaterOfNowAndPreviousPlusOne) {
  // One day ahead in milliseconds, so the clock cannot catch up during the test and previous plus
  // one must win. The other texts lose to now: 5 gives 6, the largest value cannot be raised, and
  // the last two read as 0.
  const std::int64_t future = now_ms() + 86'400'000;
  const std::vector<StampCase> cases = {
      {"in the future", std::to_string(future) + "\n", true},
      {"in the past", "5\n", false},
      {"largest value", "9223372036854775807\n", false},
      {"not a number", "soon\n", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_stamp(c.previous);
    std::int64_t before = now_ms();
    auto r = sign_out_everywhere(config);
    std::int64_t after = now_ms();
    ASSERT_TRUE(r);
    std::int64_t stamp = read_signed_out_at(config.dir);
    if (c.expect_previous_plus_one) {
      EXPECT_EQ(stamp, future + 1);
    } else {
      EXPECT_GE(stamp, before);
      EXPECT_LE(stamp, after);
    }
  }
}

TEST_F(SignOut, ConsecutiveSignOutsAlwaysAdvance) {
  // Starting a minute ahead puts both calls on the plus-one path, so the second stamp is exactly
  // one higher however quickly the calls follow each other.
  write_stamp(std::to_string(now_ms() + 60'000));
  ASSERT_TRUE(sign_out_everywhere(config));
  std::int64_t first = read_signed_out_at(config.dir);
  ASSERT_TRUE(sign_out_everywhere(config));
  EXPECT_EQ(read_signed_out_at(config.dir), first + 1);
}

TEST_F(SignOut, StampThatIsADirectoryIsNotFatal) {
  serve();
  store_valid();
  // A directory in the stamp's place makes writing it impossible. The request and the deletion
  // must still happen, and the directory must survive.
  std::filesystem::create_directories(stamp_file());
  auto r = sign_out_everywhere(config);
  ASSERT_TRUE(r);
  EXPECT_TRUE(*r);
  EXPECT_TRUE(std::filesystem::is_directory(stamp_file()));
  EXPECT_FALSE(item_exists());
  EXPECT_EQ(server.requests_to(kLogoutPath).size(), 1u);
}

TEST_F(SignOut, HeldLockIsBusyAndChangesNothing) {
  serve();
  store_valid();
  write_stamp("77\n");
  // The lock is free, so no waiting time is needed. The result stays in scope to the end of the
  // test and keeps the lock held during the sign-out.
  auto held = acquire_device_lock(config.dir, 0s);
  ASSERT_TRUE(held);
  auto start = std::chrono::steady_clock::now();
  auto r = sign_out_everywhere(config);
  auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), SigninError::Kind::Busy);
  EXPECT_EQ(r.error().text(), "busy");
  // The call has to wait out its timeout before giving up; the upper bound leaves 1.5 seconds for
  // slow machines.
  EXPECT_GE(waited, 3s);
  EXPECT_LT(waited, 4500ms);
  EXPECT_TRUE(item_exists());
  EXPECT_EQ(read_signed_out_at(config.dir), 77);
  EXPECT_TRUE(server.requests_to(kLogoutPath).empty());
  // The lock file belongs to the holder, so the caller that gave up must not remove it.
  EXPECT_TRUE(std::filesystem::exists(config.dir / "device.lock"));
}

TEST_F(SignOut, UnusableDirectoryIsBusy) {
  std::ofstream(scratch.path() / "plain") << "x";
  // A regular file stands where a parent directory is needed, so the shared directory cannot be
  // created and no lock can be taken. That is reported as busy too, before the record is touched.
  config.dir = scratch.path() / "plain" / "shared";
  store_valid();
  auto r = sign_out_everywhere(config);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), SigninError::Kind::Busy);
  EXPECT_TRUE(item_exists());
}

}  // namespace
}  // namespace vorlu::signin
