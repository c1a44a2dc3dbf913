// The main window's focus handler: a newer sign-out stamp is acted on as soon
// as the window gains focus, not only at the watcher's next 1.5 s pass. Runs
// the built vorlu-kb under a virtual display with a window manager; focus is
// moved with xdotool.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "shared-signin/src/shared_dir.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/process_run.hpp"

namespace {

using namespace std::chrono_literals;
using vorlu::test::ChildProcess;
using vorlu::test::Request;
using vorlu::test::Response;

constexpr const char* kWatcherLine =
    "[vorlu-signin] signed out elsewhere: clearing this app's cookies and showing the sign-in wall\n";

bool isolated() { return std::getenv("VORLU_ISOLATED_INSIDE") != nullptr; }
std::string program() { return std::string(std::getenv("VORLU_BUILD_DIR")) + "/vorlu-kb"; }

std::size_t count_of(const std::string& text, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

std::string xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "/usr/bin/xdotool");
  auto r = vorlu::test::run_process(args, {}, 10s);
  return r.out;
}

TEST(SigninFocus, GainingFocusChecksTheStampAtOnce) {
  if (!isolated()) GTEST_SKIP() << "needs the isolated test world";
  if (!std::filesystem::exists(program())) GTEST_SKIP() << "vorlu-kb is not built";
  if (!std::filesystem::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
  vorlu::test::HttpsServer server;
  server.on("POST", "/report", [](const Request&) { return Response::text(204, ""); });
  server.page("/app/kb",
              "<!doctype html><title>kb</title><script>"
              "fetch('/report', {method: 'POST', body: location.href});</script>");
  ASSERT_TRUE(server.start()) << server.error();

  ChildProcess shell({program()}, {});
  ASSERT_TRUE(server.wait_for_count("/report", 1, 40s)) << shell.err();
  std::string window = xdotool({"search", "--sync", "--onlyvisible", "--name", "Knowledge Base"});
  window = window.substr(0, window.find('\n'));
  ASSERT_FALSE(window.empty()) << "no main window found";

  const auto stamp_file = vorlu::signin::shared_dir() / "signed-out-at";
  // The watcher's own pass could fall into the 0.7 s after the activation by
  // chance (two in three for each round); six rounds in a row it does not.
  // The time is taken once the window manager reports the window active, so a
  // busy machine's slow activation does not count against the handler.
  for (int round = 1; round <= 8; ++round) {
    SCOPED_TRACE(round);
    xdotool({"windowminimize", "--sync", window});
    std::this_thread::sleep_for(300ms);
    const std::size_t before = count_of(shell.err(), kWatcherLine);
    std::filesystem::create_directories(stamp_file.parent_path());
    std::ofstream(stamp_file) << vorlu::signin::now_ms() + round << "\n";
    xdotool({"windowactivate", "--sync", window});
    const auto activated = std::chrono::steady_clock::now();
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() - activated < 3s) {
      seen = count_of(shell.err(), kWatcherLine) > before;
      if (!seen) std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(seen) << shell.err();
    EXPECT_LT(std::chrono::steady_clock::now() - activated, 700ms) << "acted on only by the watcher's pass";
    // And the window went back to its start address.
    EXPECT_TRUE(server.wait_for_count("/report", static_cast<std::size_t>(round) + 1, 10s));
  }
  shell.stop(5s);
}

}  // namespace
