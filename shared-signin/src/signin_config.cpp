// Building the handle that every sign-in operation runs on.
#include "shared-signin/src/signin_config.hpp"

#include <utility>

#include "shared-signin/src/shared_dir.hpp"

namespace vorlu::signin {

SharedSigninConfig make_signin_config() {
  auto dir = shared_dir();
  return make_signin_config(std::move(dir));
}

SharedSigninConfig make_signin_config(std::filesystem::path dir) {
  auto keyring = keyring_ids();
  return SharedSigninConfig{std::move(keyring), std::move(dir), kLockTimeout, http_client()};
}

}  // namespace vorlu::signin
