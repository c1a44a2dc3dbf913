// The handle that every sign-in operation builds for its own run.
#pragma once

#include <chrono>
#include <filesystem>

#include "shared-signin/src/net/http_client.hpp"
#include "shared-signin/src/secret_store.hpp"

namespace vorlu::signin {

inline constexpr std::chrono::seconds kLockTimeout{3};

struct SharedSigninConfig {
  KeyringIds keyring;
  std::filesystem::path dir;
  std::chrono::nanoseconds lock_timeout = kLockTimeout;
  HttpClient http;
};

// The handle on the shared directory of this user: the directory, then the
// keyring entry's names, then a fresh HTTP client.
SharedSigninConfig make_signin_config();

// The same on the given directory.
SharedSigninConfig make_signin_config(std::filesystem::path dir);

}  // namespace vorlu::signin
