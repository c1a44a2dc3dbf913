// Child runs of the speech tool: the probe, the cancel run (waited for) and
// the speak run (released at once, reaped in the background).
#include "src/speech/speech.hpp"

#include <sys/wait.h>

#include <atomic>
#include <chrono>

#include "src/commands/child_process.hpp"
#include "src/commands/system_error.hpp"
#include "src/speech/speech_text.hpp"

namespace vorlu::shell {
namespace {

struct AvailabilityCache {
  std::atomic<bool> probed{false};
  std::atomic<bool> found{false};
};

AvailabilityCache& availability_cache() {
  static AvailabilityCache cache;
  return cache;
}

// How long the main thread may stand still for the probe or the cancel run.
// The tool can block for good when the speech service finds no audio device;
// past this it is killed and the call goes on as if it had ended.
constexpr std::chrono::milliseconds kSpeechRunWaitLimit{2000};

void cancel_run() {
  auto pid = start_child({.program = kSpeechTool, .args = {"-C"}, .search_path = true});
  if (pid) (void)wait_child_at_most(*pid, kSpeechRunWaitLimit);
}

}  // namespace

std::optional<std::string> find_tts_backend() {
  auto pid = start_child({.program = "which", .args = {kSpeechTool}, .search_path = true, .quiet = true});
  if (!pid) return std::nullopt;
  auto status = wait_child_at_most(*pid, kSpeechRunWaitLimit);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
  return std::string(kSpeechTool);
}

bool speech_available_cached() {
  AvailabilityCache& cache = availability_cache();
  if (!cache.probed.load()) {
    cache.found.store(find_tts_backend().has_value());
    cache.probed.store(true);
  }
  return cache.found.load();
}

std::expected<void, std::string> speak(const SpeakRequest& request) {
  auto tool = find_tts_backend();
  if (!tool) return std::unexpected(kNoTtsBackendText);
  std::string_view text = cut_to_scalars(request.text, kMaxSpokenScalars);
  if (is_blank_text(text)) return {};
  cancel_run();

  ChildSpec spec{.program = *tool, .search_path = true, .quiet = true};
  spec.args = {"-r", speech_rate_value(request.rate)};
  if (request.lang) {
    spec.args.push_back("-l");
    spec.args.emplace_back(language_part(*request.lang));
  }
  // After "--" a text that begins with '-' is spoken, never read as an option.
  spec.args.push_back("--");
  spec.args.emplace_back(text);
  auto pid = start_child(spec);
  if (!pid) return std::unexpected(system_error_text(pid.error()));
  release_child(*pid);
  return {};
}

void stop_speaking() {
  if (find_tts_backend()) cancel_run();
}

}  // namespace vorlu::shell
