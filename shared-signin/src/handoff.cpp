// The start-up hand-off, step by step: baseline stamp, device lock, stored
// record, refresh, renewed record, ticket, hand-off address.
#include "shared-signin/src/handoff.hpp"

#include <expected>
#include <optional>

#include "shared-signin/src/device_lock.hpp"
#include "shared-signin/src/net/http_client.hpp"
#include "shared-signin/src/record.hpp"
#include "shared-signin/src/secret_store.hpp"
#include "shared-signin/src/shared_dir.hpp"
#include "shared-signin/src/signin_config.hpp"
#include "shared-signin/src/signin_log.hpp"
#include "shared-signin/src/signin_switch.hpp"
#include "shared-signin/src/url/handoff_url.hpp"

namespace vorlu::signin {
namespace {

constexpr std::string_view kLogOff = "start: off";
constexpr std::string_view kLogHandoff = "start: shared session \u2192 ticket hand-off";
constexpr std::string_view kLogOwnSigninOpen = "start: own sign-in (";
constexpr std::string_view kLogOwnSigninClose = ")";

// Everything from the lock on; the lock ends inside, before the caller logs.
std::expected<std::string, HandoffFailure> run_locked(SharedSigninConfig& config, std::string_view start_url) {
  auto lock = acquire_device_lock(config.dir, kLockTimeout);
  if (!lock) return std::unexpected(HandoffFailure::Busy);

  auto stored = read_shared_record(config);
  if (!stored) return std::unexpected(HandoffFailure::NoVault);
  if (!stored->has_value()) return std::unexpected(HandoffFailure::NoRecord);
  const SharedRecord& record = **stored;

  auto refreshed = refresh_tokens(config.http, record.refresh_token());
  if (!refreshed) {
    if (refreshed.error() == NetError::Rejected) {
      (void)keyring_delete(config.keyring);
      return std::unexpected(HandoffFailure::Refused);
    }
    return std::unexpected(HandoffFailure::Offline);
  }

  auto renewed = SharedRecord::create(record.user_id(), refreshed->refresh_token);
  if (!renewed) return std::unexpected(HandoffFailure::NoVault);
  if (!keyring_set(config.keyring, renewed->to_json())) return std::unexpected(HandoffFailure::NoVault);

  auto ticket = mint_ticket(config.http, refreshed->token);
  if (!ticket) {
    if (ticket.error() == NetError::Rejected) {
      (void)keyring_delete(config.keyring);
      return std::unexpected(HandoffFailure::Refused);
    }
    return std::unexpected(HandoffFailure::Offline);
  }
  return session_url(*ticket, sanitize_next_path(start_url));
}

}  // namespace

std::string_view handoff_failure_text(HandoffFailure failure) {
  switch (failure) {
    case HandoffFailure::NoRecord: return "no-record";
    case HandoffFailure::Refused: return "refused";
    case HandoffFailure::Offline: return "offline";
    case HandoffFailure::Busy: return "busy";
    case HandoffFailure::NoVault: return "no-vault";
  }
  return "no-record";
}

std::string start_up_handoff(std::string_view start_url) {
  if (!shared_signin_enabled()) {
    log_signin(kLogOff);
    return std::string(start_url);
  }
  SharedSigninConfig config = make_signin_config();

  // The baseline stands whatever follows, also when the lock is not taken.
  exchange_last_signed_out_at(read_signed_out_at(config.dir));

  auto result = run_locked(config, start_url);
  if (!result) {
    std::string line(kLogOwnSigninOpen);
    line += handoff_failure_text(result.error());
    line += kLogOwnSigninClose;
    log_signin(line);
    return std::string(start_url);
  }
  log_signin(kLogHandoff);
  return std::move(*result);
}

}  // namespace vorlu::signin
