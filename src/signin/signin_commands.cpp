// The sign-in command bodies: checks, one worker on the blocking pool, one reply.
#include "src/signin/signin_commands.hpp"

#include <expected>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "framework/channel/invoke.hpp"
#include "framework/runtime/runtime.hpp"
#include "framework/url/url.hpp"
#include "shared-signin/src/record.hpp"
#include "shared-signin/src/secret_store.hpp"
#include "shared-signin/src/shared_dir.hpp"
#include "shared-signin/src/signin_config.hpp"
#include "shared-signin/src/signin_log.hpp"
#include "shared-signin/src/signin_switch.hpp"
#include "shared-signin/src/workers.hpp"
#include "src/commands/own_page.hpp"
#include "src/main/addresses.hpp"
#include "src/signin/reset_web_view.hpp"

namespace vorlu::shell {
namespace {

using fw::runtime::Task;

constexpr const char* kNotOwnPage = "no";
// Replied when the blocking pool run itself fails; an error returned by the worker keeps its own
// text.
constexpr const char* kWorkerText = "worker";
constexpr const char* kSignedInKey = "signed_in";
constexpr std::string_view kClearsCookies = "forget: this app clears its cookies now";

using WorkerResult = std::expected<bool, std::string>;

// Forget everywhere, when shared sign-in is on.
Task<WorkerResult> forget_shared() {
  // Sharing turned off is not an error: callers pass this false on as a normal reply.
  if (!signin::shared_signin_enabled()) co_return false;
  // The directory is looked up here, before the pool run, and the lambda is mutable because it
  // moves its captured path into the worker.
  auto work = [dir = signin::shared_dir()]() mutable { return signin::forget_worker(std::move(dir)); };
  auto result = co_await fw::runtime::spawn_blocking(work);
  // Two layers of error: this one is the pool's, while the worker's own travels inside *result.
  if (!result) co_return std::unexpected(std::string(kWorkerText));
  co_return std::move(*result);
}

// Mint and share differ only in their worker.
using RecordWorker = WorkerResult (*)(std::filesystem::path, std::string);

// Parameters are taken by value because the coroutine outlives the call that spawned it;
// references to the caller's locals would dangle after the first suspension.
Task<void> record_task(fw::Invoke invoke, std::string input, RecordWorker worker) {
  if (!is_own_page(invoke.window())) {
    invoke.reject(kNotOwnPage);
    co_return;
  }
  if (!signin::shared_signin_enabled()) {
    // False tells the page that nothing was stored because sharing is off, as distinct from a
    // rejection.
    invoke.resolve(false);
    co_return;
  }
  auto work = [worker, dir = signin::shared_dir(), text = std::move(input)]() mutable {
    return worker(std::move(dir), std::move(text));
  };
  auto result = co_await fw::runtime::spawn_blocking(work);
  if (!result) {
    invoke.reject(kWorkerText);
  } else if (!*result) {
    invoke.reject(result->error());
  } else {
    // The worker's own bool is not forwarded: a run without error replies true, so a false reply
    // comes only from the switch above.
    invoke.resolve(true);
  }
}

// The argument is read in the dispatcher's call, so a missing one is rejected at once and no task
// is started.
void start_record_command(fw::Invoke invoke, std::string_view key, RecordWorker worker) {
  // The argument's own error comes first, also when shared sign-in is off.
  auto input = invoke.required_string(key);
  if (!input) {
    invoke.reject(std::move(input.error()));
    return;
  }
  fw::runtime::spawn(record_task(std::move(invoke), std::move(*input), worker));
}

// Runs only the shared forgetting; this app's cookies and page stay as they are, unlike in
// forget_here_task.
Task<void> forget_task(fw::Invoke invoke) {
  auto result = co_await forget_shared();
  if (!result) {
    invoke.reject(std::move(result.error()));
  } else {
    invoke.resolve(*result);
  }
}

Task<void> forget_here_task(fw::Invoke invoke) {
  if (!is_own_page(invoke.window())) {
    invoke.reject(kNotOwnPage);
    co_return;
  }
  // The shared forgetting comes first: if it fails, the reply is an error and the cookies, page
  // and baseline stay untouched. With sharing off it yields false and the local clearing below
  // still takes place.
  auto result = co_await forget_shared();
  if (!result) {
    invoke.reject(std::move(result.error()));
    co_return;
  }
  // This sign-out's own stamp becomes the baseline, so the watcher leaves it be.
  signin::exchange_last_signed_out_at(signin::read_signed_out_at(signin::shared_dir()));
  signin::log_signin(kClearsCookies);
  (void)clear_data_then_load(invoke.window(), fw::url::parse(panel_url()));
  // Sent once the clearing has been requested, not once it is finished. The value is the shared
  // result, so it can be false although the cookies are being cleared.
  invoke.resolve(*result);
}

}  // namespace

// Replies within the call, without a task. An unreadable store and a missing record both give
// false, and with sharing off the store is not read at all.
void signin_state_body(fw::Invoke invoke) {
  if (!is_own_page(invoke.window())) {
    invoke.reject(kNotOwnPage);
    return;
  }
  bool signed_in = false;
  if (signin::shared_signin_enabled()) {
    signin::SharedSigninConfig config = signin::make_signin_config();
    auto record = signin::read_shared_record(config);
    signed_in = record && record->has_value();
  }
  // The reply is an object such as {"signed_in": false}, not a bare bool as in the other commands.
  invoke.resolve(nlohmann::json{{kSignedInKey, signed_in}});
}

void signin_mint_body(fw::Invoke invoke) { start_record_command(std::move(invoke), "access", signin::mint_worker); }

void signin_share_body(fw::Invoke invoke) {
  start_record_command(std::move(invoke), "ticket", signin::adopt_worker);
}

void signin_forget_body(fw::Invoke invoke) { fw::runtime::spawn(forget_task(std::move(invoke))); }

void signin_forget_here_body(fw::Invoke invoke) { fw::runtime::spawn(forget_here_task(std::move(invoke))); }

}  // namespace vorlu::shell
