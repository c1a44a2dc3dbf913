// Download progress figures and their event payload.
#include "src/update/progress.hpp"

#include <cmath>

namespace vorlu::shell {

// Computes a download's percentage and writes the figures as JSON. For example, 1 of 8 bytes is
// 12.5 and gives 13.
std::int32_t progress_percent(std::uint64_t received, std::uint64_t total) noexcept {
  if (total == 0) return -1;
  double percent = std::round(static_cast<double>(received) / static_cast<double>(total) * 100.0);
  if (percent > 100.0) percent = 100.0;
  return static_cast<std::int32_t>(percent);
}

std::string progress_json_text(const UpdateProgress& progress) {
  // Plain concatenation is enough because all three values are integers and need no JSON escaping.
  return "{\"received\":" + std::to_string(progress.received) + ",\"total\":" + std::to_string(progress.total) +
         ",\"percent\":" + std::to_string(progress.percent) + "}";
}

}  // namespace vorlu::shell
