// The speech tool's cancelling run is waited for on the program's main
// thread. A tool that does not come back (the real one can block when the
// speech service has no audio device) must not freeze the window: the page's
// command has to be answered within a bounded time, and other commands too.
#include <fstream>

#include "tests/review_children/children_fixture.hpp"

namespace review {
namespace {

TEST_F(ChildrenOfTheShell, StuckCancelRunOfTheSpeechToolDoesNotFreezeTheProgram) {
  {
    fs::path script = bin_ / "spd-say";
    std::ofstream(script) << "#!/bin/sh\nif [ \"$1\" = \"-C\" ]; then exec sleep 12; fi\nexit 0\n";
    fs::permissions(script, fs::perms(0755));
  }
  start_shell();
  ASSERT_TRUE(probe_.call("main", "vorlu_app_ready", {}, 40s)) << shell_.stderr_text();
  const auto started = std::chrono::steady_clock::now();
  auto spoken = probe_.call("main", "tts_speak", {{"text", "hello"}}, 30s);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(spoken) << "no answer at all";
  EXPECT_LT(took, 5s) << "the speak command took "
                      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                      << " ms: the main thread waited for the stuck tool";
}

}  // namespace
}  // namespace review
