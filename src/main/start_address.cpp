// Only the scheme and the serialised host are compared, so an accepted
// argument keeps its own spelling (capitals, port, blanks) in start_url.
#include "src/main/start_address.hpp"

#include "framework/url/url.hpp"
#include "src/main/addresses.hpp"
#include "src/main/text.hpp"

namespace vorlu::shell {

std::string choose_start_url(std::span<const std::string> args) {
  if (args.size() < 2) return panel_url();
  const std::string& candidate = args[1];
  if (!is_valid_utf8(candidate)) return panel_url();
  const auto arg = fw::url::parse(candidate);
  const auto panel = fw::url::parse(panel_url());
  if (!arg || !panel) return panel_url();
  if (arg->scheme() != "https" || !arg->has_host()) return panel_url();
  if (arg->hostname() != panel->hostname()) return panel_url();
  return candidate;
}

}  // namespace vorlu::shell
