// Environment defaults for the web engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "src/main/env_defaults.hpp"
#include "tests/support/env_guard.hpp"

using vorlu::shell::apply_env_defaults;

// Checks that apply_env_defaults gives two WebKitGTK switches the value "1" only where the
// variable is absent. Each row sets up both variables, makes the call and reads them back from the
// environment. The two are decided separately, so one may be kept while the other is filled in.
TEST(EnvDefaults, SetOnlyWhenAbsent) {
  constexpr std::nullopt_t unset = std::nullopt;
  struct Case {
    const char* name;
    std::optional<std::string> dmabuf, compositing;
    std::string dmabuf_after, compositing_after;
  };
  // An empty value counts as present and stays empty, as does one that is not UTF-8.
  const Case cases[] = {
      {"neither set", unset, unset, "1", "1"},
      {"dmabuf 0 stays", "0", unset, "0", "1"},
      {"empty compositing stays", unset, "", "1", ""},
      {"both present", "yes", "0", "yes", "0"},
      {"non-UTF-8 value stays", "\xff", unset, "\xff", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vorlu::test::EnvGuard guard;
    guard.put("WEBKIT_DISABLE_DMABUF_RENDERER", c.dmabuf);
    guard.put("WEBKIT_DISABLE_COMPOSITING_MODE", c.compositing);
    apply_env_defaults();
    const char* dmabuf = std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER");
    const char* compositing = std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE");
    // Building a std::string from a null pointer is undefined, so both are checked first.
    ASSERT_NE(dmabuf, nullptr);
    ASSERT_NE(compositing, nullptr);
    EXPECT_EQ(std::string(dmabuf), c.dmabuf_after);
    EXPECT_EQ(std::string(compositing), c.compositing_after);
  }
}
