// Standard base64 (with padding) for tests and benchmarks that hand bytes to
// the shell as a page would.
#pragma once

#include <string>
#include <string_view>

namespace vorlu::test {

std::string base64(std::string_view bytes);

}  // namespace vorlu::test
