// The progress event of a download: vorlu://update-progress with the
// compact payload {"received":R,"total":T,"percent":P}.
#pragma once

#include <cstdint>
#include <string>

namespace vorlu::shell {

inline constexpr const char* kUpdateProgressEvent = "vorlu://update-progress";

struct UpdateProgress {
  std::uint64_t received = 0;
  std::uint64_t total = 0;
  std::int32_t percent = -1;
};

// -1 without an announced size; else the nearest whole percent (halves away
// from zero), at most 100.
std::int32_t progress_percent(std::uint64_t received, std::uint64_t total) noexcept;

// Compact JSON with the keys in the order received, total, percent.
std::string progress_json_text(const UpdateProgress& progress);

}  // namespace vorlu::shell
