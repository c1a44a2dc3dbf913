// The mint, adopt and forget workers.
#include "shared-signin/src/workers.hpp"

#include <optional>

#include "shared-signin/src/device_lock.hpp"
#include "shared-signin/src/net/http_client.hpp"
#include "shared-signin/src/record.hpp"
#include "shared-signin/src/secret_store.hpp"
#include "shared-signin/src/sign_out.hpp"
#include "shared-signin/src/signin_config.hpp"
#include "shared-signin/src/signin_log.hpp"
#include "shared-signin/src/text.hpp"

namespace vorlu::signin {
namespace {

constexpr std::string_view kMintPrefix = "mint: ";
constexpr std::string_view kAdoptPrefix = "adopt: ";
constexpr std::string_view kForgetPrefix = "forget: ";
constexpr std::string_view kRecordWritten = "shared record written";
constexpr std::string_view kRecordRemoved = "record removed";
constexpr std::string_view kNoRecord = "no record";

SigninError from_net(NetError e) {
  switch (e) {
    case NetError::Rejected: return SigninError::refused();
    case NetError::Unavailable: return SigninError::other(std::string(kUnavailableText));
    case NetError::BadReply: return SigninError::other(std::string(kBadReplyText));
  }
  return SigninError::other(std::string(kUnavailableText));
}

// Redeems `ticket` and stores the record; under the caller's lock.
std::expected<void, SigninError> adopt_locked(const KeyringIds& keyring, HttpClient& http, std::string_view ticket) {
  auto session = client_session(http, ticket);
  if (!session) return std::unexpected(from_net(session.error()));
  auto record = SharedRecord::create(session->user_id, session->refresh_token);
  if (!record) return std::unexpected(SigninError::no_vault());
  if (!keyring_set(keyring, record->to_json())) return std::unexpected(SigninError::no_vault());
  return {};
}

// The line and the result of a mint or adopt run.
std::expected<bool, std::string> finish(std::string_view prefix, const std::expected<void, SigninError>& outcome) {
  std::string line(prefix);
  if (outcome) {
    line += kRecordWritten;
    log_signin(line);
    return true;
  }
  line += outcome.error().text();
  log_signin(line);
  return std::unexpected(std::string(outcome.error().text()));
}

}  // namespace

std::expected<bool, std::string> mint_worker(std::filesystem::path dir, std::string access) {
  SharedSigninConfig config = make_signin_config(std::move(dir));
  auto outcome = [&]() -> std::expected<void, SigninError> {
    if (trim_unicode_space(access).empty()) return std::unexpected(SigninError::other(std::string(kBadTokenText)));
    auto lock = acquire_device_lock(config.dir, config.lock_timeout);
    if (!lock) return std::unexpected(SigninError::busy());
    // The token goes out as the page sent it, spaces and all.
    auto ticket = mint_ticket(config.http, access);
    if (!ticket) return std::unexpected(from_net(ticket.error()));
    return adopt_locked(config.keyring, config.http, *ticket);
  }();  // the lock, if taken, has ended here
  return finish(kMintPrefix, outcome);
}

std::expected<bool, std::string> adopt_worker(std::filesystem::path dir, std::string ticket) {
  SharedSigninConfig config = make_signin_config(std::move(dir));
  auto outcome = [&]() -> std::expected<void, SigninError> {
    if (trim_unicode_space(ticket).empty()) return std::unexpected(SigninError::other(std::string(kBadTicketText)));
    auto lock = acquire_device_lock(config.dir, config.lock_timeout);
    if (!lock) return std::unexpected(SigninError::busy());
    return adopt_locked(config.keyring, config.http, ticket);
  }();
  return finish(kAdoptPrefix, outcome);
}

std::expected<bool, std::string> forget_worker(std::filesystem::path dir) {
  SharedSigninConfig config = make_signin_config(std::move(dir));
  auto result = sign_out_everywhere(config);
  std::string line(kForgetPrefix);
  if (!result) {
    line += result.error().text();
    log_signin(line);
    return std::unexpected(std::string(result.error().text()));
  }
  line += *result ? kRecordRemoved : kNoRecord;
  log_signin(line);
  return *result;
}

}  // namespace vorlu::signin
