// The speech tool as the real program starts it for a page: a text or a
// language that looks like an option stays harmless, and no run is left
// behind as a zombie.
#include "tests/review_children/children_fixture.hpp"

namespace review {
namespace {

TEST_F(ChildrenOfTheShell, OptionLikeTextAndLanguageStayPlainArguments) {
  stand_in_speech_tool();
  start_shell();
  struct Case {
    const char* text;
    const char* lang;
    std::vector<std::string> expected;  // the speaking run's arguments
  } cases[] = {
      {"-r 100 --help", "--pipe-mode", {"-r", "0", "-l", "", "--", "-r 100 --help"}},
      {"--", "-", {"-r", "0", "-l", "", "--", "--"}},
      {"-C", "_x", {"-r", "0", "-l", "", "--", "-C"}},
      {"hi -w", "en-US --wait", {"-r", "0", "-l", "en", "--", "hi -w"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    for (const auto& e : fs::directory_iterator(bin_))
      if (e.path().extension() == ".log") fs::remove(e.path());
    auto spoken = probe_.call("main", "tts_speak", {{"text", c.text}, {"lang", c.lang}}, 40s);
    ASSERT_TRUE(spoken) << "the page never answered\n" << shell_.stderr_text();
    ASSERT_EQ((*spoken)["ok"], true) << spoken->dump();
    std::vector<std::string> speaking;
    ASSERT_TRUE(eventually([&] {
      for (const std::string& r : records()) {
        auto run = parse_run(r);
        if (run.args != std::vector<std::string>{"-C"}) speaking = run.args;
      }
      return !speaking.empty();
    })) << "the tool never spoke";
    EXPECT_EQ(speaking, c.expected);
  }
  EXPECT_TRUE(eventually([&] { return zombie_children(shell_.pid()).empty(); }, 5s))
      << "zombie children left behind";
}

}  // namespace
}  // namespace review
