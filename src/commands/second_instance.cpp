// Starting a second instance of the program: /proc/self/exe with one
// argument, through posix_spawn, not waited for.
#include "src/commands/second_instance.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>

#include "src/commands/child_process.hpp"

namespace vorlu::shell {
namespace {

constexpr const char* kSelfExe = "/proc/self/exe";

}  // namespace

std::expected<std::string, int> own_executable_path() {
  char buffer[PATH_MAX];
  ssize_t n = readlink(kSelfExe, buffer, sizeof buffer);
  if (n < 0) return std::unexpected(errno);
  if (static_cast<size_t>(n) >= sizeof buffer) return std::unexpected(ENAMETOOLONG);
  return std::string(buffer, static_cast<size_t>(n));
}

std::expected<int, int> start_second_instance(const std::string& address) {
  auto path = own_executable_path();
  if (!path) return std::unexpected(path.error());
  // Exec through /proc/self/exe: it names this very image even when the file
  // at the path has been replaced or removed by an update meanwhile.
  ChildSpec spec{.program = kSelfExe, .argv0 = *path, .args = {address}};
  auto pid = start_child(spec);
  if (!pid) return std::unexpected(pid.error());
  release_child(*pid);
  return static_cast<int>(*pid);
}

}  // namespace vorlu::shell
