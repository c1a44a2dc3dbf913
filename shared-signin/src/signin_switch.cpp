// The shared sign-in switch and the process-wide sign-out stamp.
#include "shared-signin/src/signin_switch.hpp"

#include <cstdlib>
#include <string_view>

#include "shared-signin/src/text.hpp"

namespace vorlu::signin {

constexpr const char* kSwitchVariable = "VORLU_SHARED_SIGNIN";

std::atomic<std::int64_t> last_signed_out_at{0};

bool shared_signin_enabled() {
  const char* value = std::getenv(kSwitchVariable);
  if (value == nullptr) return true;
  std::string_view text(value);
  if (!is_utf8(text)) return true;
  return trim_unicode_space(text) != "0";
}

std::int64_t exchange_last_signed_out_at(std::int64_t stamp) {
  return last_signed_out_at.exchange(stamp, std::memory_order_seq_cst);
}

}  // namespace vorlu::signin
