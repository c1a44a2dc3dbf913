// The test world itself: when run through run-isolated.sh the test hosts resolve
// to the loopback address; run directly it only checks that the build links.
#include <gtest/gtest.h>
#include <netdb.h>
#include <cstdlib>
#include <string>

TEST(Smoke, TestHostsResolveToLoopbackWhenIsolated) {
  if (std::getenv("VORLU_ISOLATED_INSIDE") == nullptr) GTEST_SKIP() << "not isolated";
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* res = nullptr;
  ASSERT_EQ(getaddrinfo("other.test", "443", &hints, &res), 0);
  char buf[64];
  ASSERT_EQ(getnameinfo(res->ai_addr, res->ai_addrlen, buf, sizeof buf, nullptr, 0, NI_NUMERICHOST), 0);
  freeaddrinfo(res);
  EXPECT_EQ(std::string(buf), "127.0.0.1");
}
