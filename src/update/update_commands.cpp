// Bodies of the self-update commands; they run in the dispatcher call.
#include "src/update/update_commands.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "config/build_settings.hpp"
#include "framework/channel/invoke.hpp"
#include "src/update/update_download.hpp"
#include "src/update/update_slot.hpp"

namespace vorlu::shell {

std::expected<void, std::string> emit_update_progress(const fw::AppHandle& app, const UpdateProgress& progress) {
  // Pages see the keys in this order: received, total, percent.
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  payload["received"] = progress.received;
  payload["total"] = progress.total;
  payload["percent"] = progress.percent;
  return app.emit_ordered(kUpdateProgressEvent, payload);
}

void exit_after_installer(fw::AppHandle app) {
  std::this_thread::sleep_for(std::chrono::nanoseconds(900'000'000));
  if (app.request_exit(0)) return;
  app.cleanup_before_exit();
  std::fflush(nullptr);
  // Other threads may still run: leave without running static destructors.
  std::_Exit(0);
}

void update_begin_body(fw::Invoke invoke) {
  auto slot = invoke.state<UpdateSlot>();
  if (!slot) return invoke.reject(slot.error());
  auto filename = invoke.required_string("filename");
  if (!filename) return invoke.reject(filename.error());
  auto total = invoke.optional_u64("total");
  if (!total) return invoke.reject(total.error());

  auto path = begin_download(**slot, *filename, total->value_or(0));
  if (!path) return invoke.reject(path.error());
  invoke.resolve(*path);
}

void update_chunk_body(fw::Invoke invoke) {
  auto slot = invoke.state<UpdateSlot>();
  if (!slot) return invoke.reject(slot.error());
  auto data = invoke.required_string("data");
  if (!data) return invoke.reject(data.error());

  auto progress = append_chunk(**slot, *data);
  if (!progress) return invoke.reject(progress.error());
  (void)emit_update_progress(invoke.app(), *progress);
  invoke.resolve(progress->received);
}

void update_install_body(fw::Invoke invoke) {
  auto slot = invoke.state<UpdateSlot>();
  if (!slot) return invoke.reject(slot.error());

  auto path = check_and_start_installer(**slot, config::build::update_public_key);
  if (!path) return invoke.reject(path.error());
  try {
    std::thread(exit_after_installer, invoke.app()).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "%s: %s\n", kSpawnThreadFailedText, e.what());
    std::abort();
  }
  invoke.resolve(*path);
}

}  // namespace vorlu::shell
