// The speech commands below the page layer, with a stand-in spd-say first on
// PATH that records its pid, where its standard output goes and its
// arguments, one file per run. Real child processes throughout.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "src/speech/speech.hpp"

namespace vorlu::shell {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStandIn = R"(#!/bin/sh
PATH=/usr/bin:/bin
f="$SPD_LOG/run-$(date +%s%N)-$$"
out=$(readlink /proc/$$/fd/1)
{ printf '%s\0%s' "$$" "$out"; for a in "$@"; do printf '\0%s' "$a"; done; } > "$f.tmp"
mv "$f.tmp" "$f"
if [ -n "$SPD_HOLD" ] && [ "$1" != "-C" ]; then
  i=0
  while [ ! -e "$SPD_HOLD" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done
fi
exit 0
)";

struct ToolRun {
  int pid = 0;
  std::string stdout_target;
  std::vector<std::string> args;
};

class Speech : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vorlu-speech-test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ / "with" );
    fs::create_directories(root_ / "without");
    fs::create_directories(root_ / "log");
    fs::create_symlink("/usr/bin/which", root_ / "with" / "which");
    fs::create_symlink("/usr/bin/which", root_ / "without" / "which");
    {
      std::ofstream script(root_ / "with" / "spd-say");
      script << kStandIn;
    }
    fs::permissions(root_ / "with" / "spd-say", fs::perms(0755));
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("SPD_LOG", (root_ / "log").c_str(), 1);
    unsetenv("SPD_HOLD");
    use_tool(true);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    release_hold();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // PATH holds `which`, and spd-say only when asked, so a speech tool
  // elsewhere on the machine stays unseen.
  void use_tool(bool present) { setenv("PATH", (root_ / (present ? "with" : "without")).c_str(), 1); }

  void hold_speak_runs() { setenv("SPD_HOLD", (root_ / "release").c_str(), 1); }
  void release_hold() {
    if (!root_.empty() && fs::exists(root_)) std::ofstream(root_ / "release") << "go";
  }

  std::vector<ToolRun> runs() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(root_ / "log"))
      if (entry.path().extension() != ".tmp") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<ToolRun> out;
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::vector<std::string> fields;
      std::size_t start = 0;
      for (;;) {
        std::size_t end = content.find('\0', start);
        fields.push_back(content.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
      }
      ToolRun run;
      run.pid = std::stoi(fields.at(0));
      run.stdout_target = fields.at(1);
      run.args.assign(fields.begin() + 2, fields.end());
      out.push_back(std::move(run));
    }
    return out;
  }

  // The speak run is not waited for: wait (bounded) until `count` runs exist.
  std::vector<ToolRun> wait_for_runs(std::size_t count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<ToolRun> r = runs();
    while (r.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      r = runs();
    }
    return r;
  }

  fs::path root_;
  std::string old_path_;
};

using Args = std::vector<std::string>;

TEST_F(Speech, SpeakCancelsThenSpeaksWithRateLanguageAndText) {
  struct Case {
    std::string name;
    SpeakRequest request;
    Args speak_args;
  };
  const std::string long_text(401, 'x');
  const std::string astral_400 = [] {
    std::string s;
    for (int i = 0; i < 400; ++i) s += "\xF0\x9F\x98\x80";
    return s;
  }();
  const Case cases[] = {
      {"defaults", {"hello", std::nullopt, 1.0f}, {"-r", "0", "--", "hello"}},
      {"half rate", {"hello", std::nullopt, 0.5f}, {"-r", "-50", "--", "hello"}},
      {"zero rate", {"hello", std::nullopt, 0.0f}, {"-r", "-90", "--", "hello"}},
      {"rate 3", {"hello", std::nullopt, 3.0f}, {"-r", "100", "--", "hello"}},
      {"fa-IR", {"salam", "fa-IR", 1.0f}, {"-r", "0", "-l", "fa", "--", "salam"}},
      {"pt_BR", {"ola", "pt_BR", 1.0f}, {"-r", "0", "-l", "pt", "--", "ola"}},
      {"de", {"hallo", "de", 1.0f}, {"-r", "0", "-l", "de", "--", "hallo"}},
      {"empty lang", {"hi", "", 1.0f}, {"-r", "0", "-l", "", "--", "hi"}},
      {"401 characters", {long_text, std::nullopt, 1.0f}, {"-r", "0", "--", long_text.substr(0, 400)}},
      {"400 astral kept", {astral_400, std::nullopt, 1.0f}, {"-r", "0", "--", astral_400}},
      {"surrounding blanks kept", {"  hi there \n", std::nullopt, 1.0f}, {"-r", "0", "--", "  hi there \n"}},
      {"leading dash is text", {"-C --help", std::nullopt, 1.0f}, {"-r", "0", "--", "-C --help"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(root_ / "log")) fs::remove(entry.path());
    auto spoken = speak(c.request);
    ASSERT_TRUE(spoken) << spoken.error();
    auto r = wait_for_runs(2);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].args, Args{"-C"});
    EXPECT_NE(r[0].stdout_target, "/dev/null");  // the cancel run inherits
    EXPECT_EQ(r[1].args, c.speak_args);
    EXPECT_EQ(r[1].stdout_target, "/dev/null");
  }
}

TEST_F(Speech, BlankTextStartsNothingButTheProbe) {
  auto spoken = speak({" \n\t\n  \xE3\x80\x80", std::nullopt, 1.0f});
  EXPECT_TRUE(spoken);
  // Neither a cancel run (waited for, so it would be recorded by now) nor a
  // speak run, which would follow the cancel run.
  EXPECT_TRUE(runs().empty());
}

TEST_F(Speech, SpeakIsNotWaitedForAndLeavesNoZombie) {
  hold_speak_runs();
  auto spoken = speak({"held", std::nullopt, 1.0f});
  ASSERT_TRUE(spoken);
  auto r = wait_for_runs(2);
  ASSERT_EQ(r.size(), 2u);
  int pid = r[1].pid;
  // speak() came back while the speak run still waits for its release.
  EXPECT_TRUE(fs::exists("/proc/" + std::to_string(pid)));
  EXPECT_FALSE(fs::exists(root_ / "release"));
  release_hold();
  // Once it ends it must be reaped, not left as a zombie.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (fs::exists("/proc/" + std::to_string(pid)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid))) << "speak run " << pid << " not reaped";
}

TEST_F(Speech, StopRunsTheCancelAndWaitsForIt) {
  stop_speaking();
  auto r = runs();  // no waiting: the cancel run has ended when stop returns
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].args, Args{"-C"});
}

TEST_F(Speech, WithoutTheToolSpeakFailsStopIsQuietAvailabilityIsKept) {
  use_tool(false);
  auto spoken = speak({"hello", std::nullopt, 1.0f});
  ASSERT_FALSE(spoken);
  EXPECT_EQ(spoken.error(), kNoTtsBackendText);
  auto blank = speak({"   ", std::nullopt, 1.0f});
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error(), kNoTtsBackendText);
  stop_speaking();
  EXPECT_FALSE(find_tts_backend());
  // The first availability answer is kept for the life of the process.
  EXPECT_FALSE(speech_available_cached());
  use_tool(true);
  EXPECT_TRUE(find_tts_backend());
  EXPECT_FALSE(speech_available_cached());
  EXPECT_TRUE(speak({"now", std::nullopt, 1.0f}));
  EXPECT_TRUE(runs().size() >= 1u);
}

TEST_F(Speech, ProbeIgnoresWhatWhichPrintsAndNeedsExitZero) {
  // A `which` that prints a path but fails does not count as a find.
  fs::remove(root_ / "with" / "which");
  {
    std::ofstream fake(root_ / "with" / "which");
    fake << "#!/bin/sh\necho /usr/bin/spd-say\nexit 1\n";
  }
  fs::permissions(root_ / "with" / "which", fs::perms(0755));
  EXPECT_FALSE(find_tts_backend());
}

// The probe and the cancel run are waited for on the main thread; one that
// never ends is killed after a bounded wait and reaped, not left behind.
TEST_F(Speech, StuckProbeOrCancelRunIsKilledAfterABoundedWait) {
  struct Case {
    const char* name;
    const char* program;  // replaced by a run that records its pid and hangs
    bool expect_found;
  };
  const Case cases[] = {{"probe", "which", false}, {"cancel run", "spd-say", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path pid_file = root_ / (std::string(c.program) + ".pid");
    fs::remove(root_ / "with" / c.program);
    {
      std::ofstream stuck(root_ / "with" / c.program);
      stuck << "#!/bin/sh\nPATH=/usr/bin:/bin\necho $$ > '" << pid_file.string() << ".tmp'\nmv '" << pid_file.string() << ".tmp' '"
            << pid_file.string() << "'\nexec /bin/sleep 30\n";
    }
    fs::permissions(root_ / "with" / c.program, fs::perms(0755));
    const auto started = std::chrono::steady_clock::now();
    bool found = find_tts_backend().has_value();
    if (found) stop_speaking();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(found, c.expect_found);
    EXPECT_LT(took, std::chrono::seconds(6));
    ASSERT_TRUE(fs::exists(pid_file)) << "the stuck run never started";
    std::string pid;
    std::ifstream(pid_file) >> pid;
    EXPECT_FALSE(fs::exists("/proc/" + pid)) << "the stuck run " << pid << " was left behind";
    // Back to the real `which` for the next case.
    if (std::string(c.program) == "which") {
      fs::remove(root_ / "with" / "which");
      fs::create_symlink("/usr/bin/which", root_ / "with" / "which");
    }
  }
}

}  // namespace
}  // namespace vorlu::shell
