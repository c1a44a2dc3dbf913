// The exit that follows a started installer, in a child copy of this test
// program that runs a real application: through the loop's exit request
// while the loop runs, and by ending the process itself once it has ended.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "config/context.hpp"
#include "framework/app/app.hpp"
#include "src/update/update_commands.hpp"

extern char** environ;

namespace {

constexpr const char* kModeEnv = "VORLU_EXIT_AFTER_INSTALLER_MODE";

int run_child(const std::string& mode) {
  fw::AppBuilder builder;
  builder.setup([mode](fw::AppHandle& handle) -> std::expected<void, std::string> {
                   if (mode == "running") {
                     std::thread(vorlu::shell::exit_after_installer, handle).detach();
                   } else {
                     (void)handle.request_exit(7);  // the loop ends at once
                   }
    return {};
  });
  auto app = std::move(builder).build(vorlu::config::generate_context(vorlu::config::packaged_assets()));
  if (!app) return 90;
  int code = app->run();
  if (mode == "running") return 10 + code;
  // The loop is gone: the request cannot be delivered, so the thread ends
  // the process with status 0 itself.
  std::thread(vorlu::shell::exit_after_installer, app->handle()).join();
  return 91;
}

// Runs before main in the child and never lets it reach the tests.
[[maybe_unused]] const bool is_child = [] {
  const char* mode = std::getenv(kModeEnv);
  if (!mode) return false;
  std::_Exit(run_child(mode));
}();

struct ChildEnd {
  int status = -1;
  std::chrono::milliseconds elapsed{0};
};

ChildEnd run_mode(const std::string& mode) {
  std::string self = "/proc/self/exe";
  std::string setting = std::string(kModeEnv) + "=" + mode;
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(setting.data());
  envp.push_back(nullptr);
  char* argv[] = {self.data(), nullptr};
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return {};
  ChildEnd end;
  auto deadline = t0 + std::chrono::seconds(30);
  for (;;) {
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      end.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  end.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  return end;
}

TEST(ExitAfterInstaller, EndsTheRunningLoopWithCodeZero) {
  if (!std::getenv("VORLU_ISOLATED_INSIDE")) GTEST_SKIP() << "needs the isolated display";
  ChildEnd end = run_mode("running");
  EXPECT_EQ(end.status, 10) << "the loop must end with code 0 through the exit request";
  EXPECT_GE(end.elapsed.count(), 900);
}

TEST(ExitAfterInstaller, EndsTheProcessItselfWhenTheLoopIsGone) {
  if (!std::getenv("VORLU_ISOLATED_INSIDE")) GTEST_SKIP() << "needs the isolated display";
  ChildEnd end = run_mode("ended");
  EXPECT_EQ(end.status, 0);
  EXPECT_GE(end.elapsed.count(), 900);
}

}  // namespace
