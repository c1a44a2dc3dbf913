// Sign-out everywhere, and the error kind of the sign-in operations.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace vorlu::signin {

struct SharedSigninConfig;

inline constexpr std::string_view kBusyText = "busy";
inline constexpr std::string_view kRefusedText = "refused";
inline constexpr std::string_view kNoVaultText = "no-vault";

class SigninError {
 public:
  enum class Kind : std::uint8_t { Busy, Refused, NoVault, Other };

  static SigninError busy() { return SigninError(Kind::Busy, {}); }
  static SigninError refused() { return SigninError(Kind::Refused, {}); }
  static SigninError no_vault() { return SigninError(Kind::NoVault, {}); }
  static SigninError other(std::string text) { return SigninError(Kind::Other, std::move(text)); }

  Kind kind() const { return kind_; }
  // "busy", "refused", "no-vault", or the text that Other carries.
  std::string_view text() const;

  friend bool operator==(const SigninError&, const SigninError&) = default;

 private:
  SigninError(Kind kind, std::string text) : kind_(kind), other_(std::move(text)) {}
  Kind kind_;
  std::string other_;
};

// Asks the platform to end the stored sign-in everywhere, deletes the shared
// item and advances the sign-out stamp, all under the device lock. True when
// a valid record was stored. Errors: Busy (no lock) or NoVault.
std::expected<bool, SigninError> sign_out_everywhere(SharedSigninConfig& config);

// The next stamp after `previous`: the larger of now and previous + 1
// (wrapping at the largest value).
std::int64_t next_signed_out_at(std::int64_t previous, std::int64_t now);

}  // namespace vorlu::signin
