// The page commands vorlu_update_begin, vorlu_update_chunk and
// vorlu_update_install, and what they need of the application.
#pragma once

#include <expected>
#include <string>

#include "src/update/progress.hpp"

namespace fw {
class Invoke;
class AppHandle;
}  // namespace fw

namespace vorlu::shell {

inline constexpr const char* kSpawnThreadFailedText = "failed to spawn thread";

void update_begin_body(fw::Invoke invoke);
void update_chunk_body(fw::Invoke invoke);
void update_install_body(fw::Invoke invoke);

std::expected<void, std::string> emit_update_progress(const fw::AppHandle& app, const UpdateProgress& progress);

// Body of the thread that ends the application 0.9 s after an installer
// has started; ends the process itself when the loop is already gone.
void exit_after_installer(fw::AppHandle app);

}  // namespace vorlu::shell
