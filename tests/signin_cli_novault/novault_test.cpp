// The sign-in operations on a desktop bus without a Secret Service provider.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "shared-signin/src/handoff.hpp"
#include "shared-signin/src/shared_dir.hpp"
#include "src/signin/cli_modes.hpp"
#include "tests/support/cli_mode_child.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/process_run.hpp"

namespace {


using namespace std::chrono_literals;

// Both tests below ask this first, as they need a session bus that has no Secret Service provider.
bool isolated() { return std::getenv("VORLU_ISOLATED_INSIDE") != nullptr; }

// Calls the hand-off within this process, which is why its log line can be captured here. Without
// a vault the start address must come back unchanged, the lock file must be gone, and no request
// may have reached the server.
TEST(NoVault, HandoffReportsNoVaultAndReleasesTheLock) {
  if (!isolated()) GTEST_SKIP() << "needs the isolated test world";
  vorlu::test::HttpsServer server;
  ASSERT_TRUE(server.start()) << server.error();
  ::testing::internal::CaptureStderr();
  const std::string start = "https://kb.vorlu.test/app/kb?standalone=1&sv=1.1.0.11";
  EXPECT_EQ(vorlu::signin::start_up_handoff(start), start);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[vorlu-signin] start: own sign-in (no-vault)\n");
  EXPECT_FALSE(std::filesystem::exists(vorlu::signin::shared_dir() / "device.lock"));
  EXPECT_TRUE(server.requests().empty());
}

// The two modes treat a missing vault differently: the state mode reports signed out with exit
// code 0, while sign-out cannot do its work and ends with 2 and the reason on standard error.
TEST(NoVault, CommandLineModes) {
  if (!isolated()) GTEST_SKIP() << "needs the isolated test world";
  struct Case {
    const char* mode;
    int exit_code;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {"state", 0, "shared sign-in: signed out\n", ""},
      {"signout", 2, "", "shared sign-in: sign-out failed (no-vault)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    auto r = vorlu::test::run_process({vorlu::test::self_exe()}, {{"VORLU_TEST_CLI_MODE", c.mode}}, 30s);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  // No stamp was written by the failed sign-out.
  EXPECT_EQ(vorlu::signin::read_signed_out_at(vorlu::signin::shared_dir()), 0);
}

}  // namespace
