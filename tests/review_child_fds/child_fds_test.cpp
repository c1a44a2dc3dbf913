// Descriptors the real program passes on to the programs it starts: only
// standard input, output and error may reach the speech tool. Anything else
// (a descriptor a library opened without close-on-exec, a socket, a pipe of
// the web engine) would let the child use what belongs to the program.
#include "tests/review_children/children_fixture.hpp"

namespace review {
namespace {

TEST_F(ChildrenOfTheShell, SpeechToolInheritsOnlyTheStandardDescriptors) {
  stand_in_speech_tool();
  start_shell();
  auto spoken = probe_.call("main", "tts_speak", {{"text", "hello"}}, 40s);
  ASSERT_TRUE(spoken) << "the page never answered\n" << shell_.stderr_text();
  ASSERT_EQ((*spoken)["ok"], true) << spoken->dump();
  ASSERT_TRUE(eventually([&] { return records().size() >= 2; })) << "the tool did not run twice";
  for (const std::string& record : records()) {
    SCOPED_TRACE(record);
    for (const Descriptor& d : parse_run(record).fds) {
      // ls's own listing of its descriptors is the one it opened itself.
      if (d.number <= 2 || d.target.starts_with("/proc/") || given_by_the_test_runner(d)) continue;
      ADD_FAILURE() << "descriptor " << d.number << " (" << d.target << ") reached the speech tool";
    }
  }
}

}  // namespace
}  // namespace review
