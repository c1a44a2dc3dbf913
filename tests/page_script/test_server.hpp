// The platform's stand-in for the page-script tests: one HTTPS server on
// 127.0.0.1:443 for the whole test program, serving small pages on every
// test host.
#pragma once

#include "tests/support/https_server.hpp"

namespace vorlu::test {

// Started on first use; a failure to start fails the calling test.
HttpsServer& page_server();

// The shell's start address in these tests.
inline constexpr const char* kStart = "https://kb.vorlu.test/app/kb?standalone=1&sv=1.1.0.11";

}  // namespace vorlu::test
