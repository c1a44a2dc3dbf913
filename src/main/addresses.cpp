// Storage of start_url. It is written once by the process entry while the
// process has one thread and only read afterwards, so it needs no lock.
#include "src/main/addresses.hpp"

namespace vorlu::shell {
namespace {

std::string& start_url_storage() {
  static std::string value = panel_url();
  return value;
}

}  // namespace

const std::string& start_url() { return start_url_storage(); }

void set_start_url(std::string value) { start_url_storage() = std::move(value); }

}  // namespace vorlu::shell
