// The real program with a stand-in speech tool first on its PATH: each run
// of the tool records its arguments and the descriptors it inherited.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/build_settings.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/page_probe.hpp"
#include "tests/support/shell_process.hpp"

namespace review {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

inline const std::string kOrigin = "https://" + std::string(vorlu::config::build::platform_host);

inline std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool eventually(const std::function<bool()>& check, std::chrono::milliseconds limit = 10s) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (check()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return check();
}

// Children of `parent` in state Z, from /proc.
inline std::vector<int> zombie_children(int parent) {
  std::vector<int> out;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = read_text(e.path() / "stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && state == 'Z') out.push_back(std::stoi(name));
  }
  return out;
}

// One line of a record: "fd N TARGET".
struct Descriptor {
  int number = -1;
  std::string target;
};

// The descriptors of one record and its arguments.
struct ToolRun {
  std::vector<std::string> args;
  std::vector<Descriptor> fds;
};

inline ToolRun parse_run(const std::string& record) {
  ToolRun run;
  std::istringstream lines(record);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("arg ")) {
      run.args.push_back(line.substr(4));
    } else if (line.starts_with("fd ")) {
      std::istringstream fields(line.substr(3));
      Descriptor d;
      fields >> d.number;
      std::getline(fields, d.target);
      if (!d.target.empty() && d.target.front() == ' ') d.target.erase(0, 1);
      run.fds.push_back(std::move(d));
    }
  }
  return run;
}

// Descriptors this test process itself was given open across exec by
// whoever started it (the test runner): the program under test gets them
// from its own starter as well, which is not its doing.
inline bool given_by_the_test_runner(const Descriptor& d) {
  fs::path info = "/proc/self/fdinfo/" + std::to_string(d.number);
  std::string text = read_text(info);
  auto at = text.find("flags:");
  if (at == std::string::npos) return false;
  unsigned long flags = std::stoul(text.substr(at + 6), nullptr, 8);
  constexpr unsigned long kCloseOnExec = 02000000;
  if (flags & kCloseOnExec) return false;
  std::error_code ec;
  return fs::read_symlink("/proc/self/fd/" + std::to_string(d.number), ec).string() == d.target;
}

class ChildrenOfTheShell : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("VORLU_ISOLATED_INSIDE")) GTEST_SKIP() << "runs only inside tests/support/run-isolated.sh";
    fs::path world = std::getenv("VORLU_TEST_WORLD") ? fs::path(std::getenv("VORLU_TEST_WORLD"))
                                                     : fs::temp_directory_path();
    bin_ = world / "review-children-bin";
    fs::create_directories(bin_);
    probe_.serve("/app/kb/review", vorlu::test::PageProbe::obey_script());
    ASSERT_TRUE(server_.start()) << server_.error();
  }
  void TearDown() override {
    shell_.terminate();
    server_.stop();
  }

  // A stand-in speech tool: one record per run with its arguments and, for
  // each descriptor it holds, the number and what it points at.
  void stand_in_speech_tool() {
    fs::path script = bin_ / "spd-say";
    std::ofstream(script) << "#!/bin/sh\nPATH=/usr/bin:/bin\nf=\"" << (bin_ / "run").string()
                          << ".$$.$(date +%s%N)\"\n"
                          << "{ for a in \"$@\"; do printf 'arg %s\\n' \"$a\"; done\n"
                          << "  ls -l /proc/self/fd | sed -n 's/.* \\([0-9][0-9]*\\) -> \\(.*\\)$/fd \\1 \\2/p'\n"
                          << "} > \"$f.tmp\"\nmv \"$f.tmp\" \"$f.log\"\n";
    fs::permissions(script, fs::perms(0755));
  }
  std::vector<std::string> records() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(bin_))
      if (e.path().extension() == ".log") out.push_back(read_text(e.path()));
    return out;
  }

  void start_shell() {
    std::string path = bin_.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    ASSERT_TRUE(shell_.start({kOrigin + "/app/kb/review?w=main"}, {{"PATH", path}})) << shell_.error();
  }

  fs::path bin_;
  vorlu::test::HttpsServer server_;
  vorlu::test::PageProbe probe_{server_};
  vorlu::test::ShellChild shell_;
};

}  // namespace review

