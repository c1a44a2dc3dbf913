// A variable that is present stays as it is, whatever its value (empty, "0",
// or bytes that are not UTF-8): the user's choice wins over our default.
#include "src/main/env_defaults.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/main/fatal.hpp"

namespace vorlu::shell {

void set_env_one(const char* name) {
  if (::setenv(name, "1", 1) != 0) {
    fatal(std::string("unable to set ") + name, std::strerror(errno));
  }
}

void apply_env_defaults() {
  for (const char* name : {kDmabufRendererVar, kCompositingModeVar}) {
    if (std::getenv(name) == nullptr) set_env_one(name);
  }
}

}  // namespace vorlu::shell
