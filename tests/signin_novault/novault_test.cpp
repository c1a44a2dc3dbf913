// A session bus without any Secret Service provider: every secret-store
// operation reports an error, and no error text carries a secret.
#include <gtest/gtest.h>

#include <cstdlib>

#include "shared-signin/src/record.hpp"
#include "shared-signin/src/secret_store.hpp"
#include "shared-signin/src/sign_out.hpp"
#include "shared-signin/src/signin_config.hpp"
#include "tests/support/scratch_env.hpp"

namespace vorlu::signin {
namespace {

// Runs the secret-store calls and a full sign-out on a session bus where no provider answers. The
// fixture skips outside the isolated environment and insists on a bus address, so that the
// failures come from the missing provider. Each test then checks that the failure surfaces as an
// error result.
class NoVault : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("VORLU_ISOLATED_INSIDE") == nullptr) GTEST_SKIP() << "needs the isolated world";
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "expected a session bus";
  }
};

TEST_F(NoVault, ReadingIsAnErrorNotAnEmptyStore) {
  auto r = read_shared_record(keyring_ids());
  // A missing provider must stay distinguishable from a store that holds no record.
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
}

TEST_F(NoVault, EntryWriteAndDeleteAreErrors) {
  EXPECT_FALSE(keyring_entry(keyring_ids()));
  const std::string token = "secretToken0123456789";
  // The stored text embeds a recognisable token, so the search below would find it if the error
  // quoted its input.
  auto set = keyring_set(keyring_ids(), R"({"v":1,"user_id":"u","refresh_token":")" + token + "\"}");
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().find(token), std::string::npos);
  EXPECT_FALSE(keyring_delete(keyring_ids()));
}

TEST_F(NoVault, SignOutEverywhereIsNoVaultAndWritesNoStamp) {
  testing::ScratchDir scratch;
  SharedSigninConfig config{keyring_ids(), scratch.path() / "shared", kLockTimeout, http_client()};
  auto r = sign_out_everywhere(config);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), SigninError::Kind::NoVault);
  EXPECT_EQ(r.error().text(), "no-vault");
  // The failed sign-out must leave neither a stamp nor a lock file behind.
  EXPECT_FALSE(std::filesystem::exists(config.dir / "signed-out-at"));
  EXPECT_FALSE(std::filesystem::exists(config.dir / "device.lock"));
}

}  // namespace
}  // namespace vorlu::signin
