// The shell end to end: the program started on a local stand-in of the
// platform's host opens one maximized main window with the right title, the
// page sees the prelude's globals, permission requests are decided by host,
// and the web engine sees the environment defaults.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "src/main/title.hpp"
#include "tests/shell_window/x_windows.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/shell_process.hpp"

using nlohmann::json;
using vorlu::test::HttpsServer;
using vorlu::test::Request;
using vorlu::test::Response;
using vorlu::test::EnvOverrides;
using vorlu::test::ShellChild;

namespace {

// Drives the built shell against a local HTTPS server and checks it from outside. The fixture's
// server hands out a probe page, which posts what it sees to /report/ paths; report() waits for
// those posts, while window properties, process environments and captured output are read
// directly. In the English test go_ sends the page on to a second host, so one web view is judged
// on both. The sign-in and no-display tests expect the program to end by itself, and the other
// tests leave ending it to the destructor of ShellProcess.
constexpr const char* kPanelUrl = "https://kb.vorlu.test/app/kb?standalone=1&sv=1.1.0.11";

// Reports what the page sees, asks for geolocation, notifications and the
// microphone, reports the answers (without a capture device the microphone
// request fails before any permission is asked, so it is only recorded), reports once painted, then waits for the
// test's word to go on to another host's page.
constexpr const char* kProbePage = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>probe</title></head>
<body style="margin:0;background:#2d6a4f;color:#fff;font:48px sans-serif">
<p style="padding:40px">Knowledge Base stand-in page</p>
<script>
(async function () {
  const report = (what, data) =>
    fetch("/report/" + what, { method: "POST", body: JSON.stringify(data) }).catch(() => {});
  const api = window.__FW__ && window.__FW__.core && window.__FW__.core.invoke;
  await report("globals", {
    panel: window.__VL_PANEL_URL === undefined ? null : window.__VL_PANEL_URL,
    lang: window.__VL_BOOT_LANG === undefined ? null : window.__VL_BOOT_LANG,
    api: typeof api,
    href: location.href
  });
  const geo = await new Promise((resolve) =>
    navigator.geolocation.getCurrentPosition(() => resolve("position"), (e) => resolve("error " + e.code),
                                             { timeout: 4000 }));
  let notification = "unsupported";
  try { notification = await Notification.requestPermission(); } catch (e) { notification = "error " + e.name; }
  let media = "unsupported";
  try {
    if (navigator.mediaDevices) { await navigator.mediaDevices.getUserMedia({ audio: true }); media = "granted"; }
  } catch (e) { media = e.name; }
  await report("permissions", { geo, notification, media });
  requestAnimationFrame(() => requestAnimationFrame(() => report("painted", {})));
  if (location.hostname !== "kb.vorlu.test") return;
  for (;;) {
    const word = await fetch("/next").then((r) => r.text()).catch(() => "wait");
    if (word === "go") { location.href = "https://other.test/probe"; return; }
    await new Promise((r) => setTimeout(r, 200));
  }
})();
</script></body></html>)html";

// The test's output folder (created): $VORLU_BUILD_DIR/test-output/<test>.
std::string output_dir(const std::string& test) {
  const char* dir = std::getenv("VORLU_BUILD_DIR");
  // The build folder from the environment goes before the one compiled in, so the tests can be
  // pointed at another build.
  const std::string path = std::string(dir ? dir : VORLU_TEST_BINARY_DIR) + "/test-output/" + test;
  std::filesystem::create_directories(path);
  return path;
}

// Uses the same choice of folder as output_dir, so the program and its test output belong to one
// build.
std::string shell_program() {
  const char* dir = std::getenv("VORLU_BUILD_DIR");
  return std::string(dir ? dir : VORLU_TEST_BINARY_DIR) + "/vorlu-kb";
}

struct ShellRun {
  std::vector<std::string> args;  // after the program path
  EnvOverrides env;               // an empty optional removes the variable
  std::string output_dir;         // <name>.stdout.txt and <name>.stderr.txt go here
  std::string name = "shell";
};

// The shell started from a run description; what it wrote is kept in the
// test's output folder once it has ended.
class ShellProcess : public ShellChild {
 public:
  // ADD_FAILURE marks the test as failed but cannot leave the constructor's caller, so tests that
  // need a running shell also assert started().
  explicit ShellProcess(ShellRun run) : run_(std::move(run)) {
    if (!start(run_.args, run_.env, shell_program())) ADD_FAILURE() << error();
  }
  // The order matters: the child is ended first, then its remaining output is awaited, then the
  // files are written. Because this happens in the destructor, the output is kept even when an
  // ASSERT leaves the test early. Runs with the same name overwrite each other's files.
  ~ShellProcess() {
    terminate();
    wait_output_end(std::chrono::seconds(2));
    std::ofstream(run_.output_dir + "/" + run_.name + ".stdout.txt", std::ios::binary) << stdout_bytes();
    std::ofstream(run_.output_dir + "/" + run_.name + ".stderr.txt", std::ios::binary) << stderr_bytes();
  }
  bool started() const { return pid() > 0; }
  // How it ended, once all of its output has been read.
  std::optional<vorlu::test::ExitStatus> wait_end(std::chrono::milliseconds limit) {
    auto status = wait_exit(limit);
    // The process can be gone before its last output has been read; without this wait a comparison
    // of the whole output could see it cut short.
    if (status) wait_output_end(std::chrono::seconds(5));
    return status;
  }

 private:
  ShellRun run_;
};

// Gives each test a server of its own, so request counts start from nothing and "no request
// arrived" can be checked.
class ShellWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The checks go from special to general: any other GET gets the probe page, so /next must be
    // answered before that or the page would never read the word "go". Reports need no storing
    // here, as report() finds them among the server's recorded requests.
    server_.set_default([this](const Request& r) {
      if (r.method == "POST" && r.path.starts_with("/report/")) return Response::text(200, "ok");
      if (r.path == "/next") return Response::text(200, go_ ? "go" : "wait");
      if (r.method == "GET") return Response::html(200, kProbePage);
      return Response::text(404, "not here");
    });
    ASSERT_TRUE(server_.start()) << server_.error();
    out_ = output_dir("shell_window");
  }

  // The body of the first report `what` from `host`.
  json report(const std::string& what, const std::string& host, std::chrono::seconds limit = std::chrono::seconds(40)) {
    const std::string path = "/report/" + what;
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
      // Both hosts post to the same paths, so the host tells the first page's report from that of
      // the page loaded after it.
      for (const auto& r : server_.requests_to(path)) {
        // Parsing with exceptions off turns a malformed body into a discarded value, which fails
        // the callers' is_object() check instead of throwing.
        if (r.host == host) return json::parse(r.body, nullptr, false);
      }
      // Waits for one request more than there are now. A report that lands between the search
      // above and this count delays the next search by 200 ms at most.
      server_.wait_for_count(path, server_.requests_to(path).size() + 1, std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < end);
    // A null value stands for time-out; callers must check is_object() before they use at().
    return json();
  }

  // Removes or fixes the variables that the tests judge, so that the caller's locale and web
  // engine settings do not leak in. Tests append further entries to env and rely on a later entry
  // for the same name, such as LANG, to win.
  static ShellRun base_run(const std::string& name, const std::string& out) {
    ShellRun run;
    run.name = name;
    run.output_dir = out;
    run.env = {{"VORLU_SHARED_SIGNIN", "0"}, {"LC_ALL", std::nullopt},   {"LC_MESSAGES", std::nullopt},
               {"LANGUAGE", std::nullopt},  {"LANG", "en_US.UTF-8"},     {"WEBKIT_DISABLE_DMABUF_RENDERER", std::nullopt},
               {"WEBKIT_DISABLE_COMPOSITING_MODE", std::nullopt}};
    return run;
  }

  HttpsServer server_;
  // Atomic because the server's handler reads it while the test body sets it.
  std::atomic<bool> go_{false};
  std::string out_;
};

// The environment of a web process started by `pid` (searched among its
// descendants), or empty when none is found.
std::map<std::string, std::string> web_process_environment(pid_t pid) {
  std::map<pid_t, pid_t> parent;
  std::map<pid_t, std::string> comm;
  if (DIR* proc = ::opendir("/proc")) {
    while (dirent* e = ::readdir(proc)) {
      const pid_t p = static_cast<pid_t>(std::atoi(e->d_name));
      // atoi gives 0 for names that are not numbers, which leaves just the process folders.
      if (p <= 0) continue;
      std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
      std::string line;
      std::getline(stat, line);
      // A process name may itself hold blanks and brackets, so it runs from the first opening to
      // the last closing one: "12 (a b) c) S 1" gives "a b) c". A process that has ended meanwhile
      // gives an empty line and is skipped below.
      const auto open = line.find('('), close = line.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      comm[p] = line.substr(open + 1, close - open - 1);
      // Skips the closing bracket and the blank after it, so the state letter and the parent's pid
      // come next.
      std::istringstream rest(line.substr(close + 2));
      char state = 0;
      pid_t ppid = 0;
      rest >> state >> ppid;
      parent[p] = ppid;
    }
    ::closedir(proc);
  }
  for (const auto& [p, name] : comm) {
    // Linux cuts this name to 15 characters, so the last s of WebKitWebProcess is missing.
    if (!name.starts_with("WebKitWebProces")) continue;
    bool descends = false;
    // Climbs from the candidate towards process 1, because the web process need not be a direct
    // child of the shell. The count check ends the climb at a pid that was not listed and keeps
    // parent[q] from adding an entry.
    for (pid_t q = p; q > 1 && parent.count(q); q = parent[q]) {
      if (parent[q] == pid) descends = true;
    }
    if (!descends) continue;
    std::ifstream in("/proc/" + std::to_string(p) + "/environ", std::ios::binary);
    std::map<std::string, std::string> env;
    std::string item;
    // Entries in environ end with a NUL byte, not a line end, so values with line breaks stay
    // whole.
    while (std::getline(in, item, '\0')) {
      // Splits at the first equals sign, since a value may contain more of them.
      const auto eq = item.find('=');
      if (eq != std::string::npos) env[item.substr(0, eq)] = item.substr(eq + 1);
    }
    return env;
  }
  return {};
}

void screenshot(const std::string& path) {
  // import is ImageMagick's capture tool; it takes the whole root window, not just the shell's.
  // The path stands in single quotes for the command line and so must not contain one.
  const std::string cmd = "import -window root '" + path + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

}  // namespace

TEST_F(ShellWindow, EnglishMainWindowOnThePanelPage) {
  ShellProcess shell(base_run("english", out_));
  ASSERT_TRUE(shell.started());

  const json globals = report("globals", "kb.vorlu.test");
  // Stops here if the page never reported, as at() below would throw on a null value.
  ASSERT_TRUE(globals.is_object()) << shell.stderr_bytes();
  EXPECT_EQ(globals.at("panel"), kPanelUrl);
  EXPECT_EQ(globals.at("lang"), "en");
  EXPECT_EQ(globals.at("href"), kPanelUrl);
  EXPECT_EQ(globals.at("api"), "function") << "the framework's page API is on the page";

  const auto windows = vorlu::test::wait_for_windows(shell.pid(), std::chrono::seconds(10));
  // An assertion, not an expectation, because windows[0] is read next.
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].name, vorlu::shell::kEnglishTitle);
  EXPECT_TRUE(windows[0].maximized_vert && windows[0].maximized_horz) << "the main window is created maximized";

  const json permissions = report("permissions", "kb.vorlu.test");
  ASSERT_TRUE(permissions.is_object());
  // Code 1 is the API's "permission denied". Codes 2 (no position) and 3 (time-out) are accepted,
  // since a test machine may have no position to give although the request was allowed.
  EXPECT_NE(permissions.at("geo"), "error 1") << "geolocation on the platform's host is allowed";
  EXPECT_EQ(permissions.at("notification"), "denied");
  std::ofstream(out_ + "/english-permissions.json") << permissions.dump(2) << "\n";

  // The page posts this after two animation frames, so the screenshot is not taken before the page
  // has had a chance to draw.
  ASSERT_TRUE(report("painted", "kb.vorlu.test").is_object());
  screenshot(out_ + "/english-main-window.png");

  const auto env = web_process_environment(shell.pid());
  ASSERT_FALSE(env.empty()) << "no web process found";
  // The marker "(unset)" keeps a missing variable apart from an empty one and avoids at()
  // throwing. base_run removes both variables, so the value 1 must come from the shell.
  EXPECT_EQ(env.count("WEBKIT_DISABLE_DMABUF_RENDERER") ? env.at("WEBKIT_DISABLE_DMABUF_RENDERER") : "(unset)", "1");
  EXPECT_EQ(env.count("WEBKIT_DISABLE_COMPOSITING_MODE") ? env.at("WEBKIT_DISABLE_COMPOSITING_MODE") : "(unset)", "1");

  // Another host in the same web view: every request is denied.
  go_ = true;
  // The page asks for /next every 200 ms, reads "go" and moves to other.test, where the same
  // script runs again and reports under the new host.
  const json other = report("permissions", "other.test");
  ASSERT_TRUE(other.is_object()) << shell.stderr_bytes();
  EXPECT_EQ(other.at("geo"), "error 1");
  EXPECT_EQ(other.at("notification"), "denied");
  std::ofstream(out_ + "/other-host-permissions.json") << other.dump(2) << "\n";

  EXPECT_NE(shell.stderr_bytes().find("[vorlu-signin] start: off\n"), std::string::npos) << shell.stderr_bytes();
  // Changing the host must stay in the same window and not open a second one.
  EXPECT_EQ(vorlu::test::windows_of(shell.pid()).size(), 1u);
}

TEST_F(ShellWindow, PersianMainWindowOnAStartAddressArgument) {
  ShellRun run = base_run("persian", out_);
  const std::string start = "https://kb.vorlu.test/app/kb/deep?x=1";
  // The second address must be ignored; the page's href below shows which one was opened.
  run.args = {start, "https://other.test/ignored"};
  run.env.emplace_back("LANG", "fa_IR.UTF-8");
  // Present but empty, to show that the shell's default of 1 fills in a missing variable and does
  // not replace one that exists.
  run.env.emplace_back("WEBKIT_DISABLE_COMPOSITING_MODE", "");
  ShellProcess shell(run);
  ASSERT_TRUE(shell.started());

  const json globals = report("globals", "kb.vorlu.test");
  ASSERT_TRUE(globals.is_object()) << shell.stderr_bytes();
  EXPECT_EQ(globals.at("panel"), start);
  EXPECT_EQ(globals.at("lang"), "fa");
  EXPECT_EQ(globals.at("href"), start);

  const auto windows = vorlu::test::wait_for_windows(shell.pid(), std::chrono::seconds(10));
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].name, vorlu::shell::kPersianTitle);
  EXPECT_TRUE(windows[0].maximized_vert && windows[0].maximized_horz);

  ASSERT_TRUE(report("painted", "kb.vorlu.test").is_object());
  screenshot(out_ + "/persian-main-window.png");

  const auto env = web_process_environment(shell.pid());
  ASSERT_FALSE(env.empty()) << "no web process found";
  // Empty is the expected value here; "(unset)" would mean that the variable had been lost on the
  // way to the web process.
  EXPECT_EQ(env.count("WEBKIT_DISABLE_COMPOSITING_MODE") ? env.at("WEBKIT_DISABLE_COMPOSITING_MODE") : "(unset)", "")
      << "a variable that is present stays as it is";
  EXPECT_EQ(env.count("WEBKIT_DISABLE_DMABUF_RENDERER") ? env.at("WEBKIT_DISABLE_DMABUF_RENDERER") : "(unset)", "1");
}

TEST_F(ShellWindow, SigninFlagsRunTheirModeAndOpenNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  // The second case gives both flags after an address: showing the state wins, so its line lacks
  // the "(no record)" that signing out alone prints.
  const Case cases[] = {
      {{"--vorlu-signin-state"}, "shared sign-in: signed out\n"},
      {{"https://kb.vorlu.test/app/kb", "--vorlu-signout", "--vorlu-signin-state"}, "shared sign-in: signed out\n"},
      {{"--vorlu-signout"}, "shared sign-in: signed out (no record)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ShellRun run = base_run("flags", out_);
    run.args = c.args;
    run.env.emplace_back("DISPLAY", std::nullopt);  // a window could not even be tried
    ShellProcess shell(run);
    const auto status = shell.wait_end(std::chrono::seconds(20));
    ASSERT_TRUE(status.has_value());
    // The exit code is compared only after a normal exit, since a process ended by a signal has
    // none.
    ASSERT_TRUE(status->exited()) << shell.stderr_bytes();
    EXPECT_EQ(status->code, 0) << shell.stderr_bytes();
    // Compares the whole output, so an extra line on standard output fails the test too.
    EXPECT_EQ(shell.stdout_bytes(), c.line);
  }
  EXPECT_TRUE(server_.requests_to("/app/kb").empty());
}

TEST_F(ShellWindow, StartAddressWithoutTheLowerCaseSchemeOpensThePackagedPage) {
  // Accepted by the start address rule (the parser lower-cases the scheme),
  // but not an "http" address for the window: the packaged page is shown.
  ShellRun run = base_run("packaged", out_);
  // Only the scheme is in capitals; the host is the platform's, so a load from it would show up at
  // the test's server.
  run.args = {"HTTPS://kb.vorlu.test/app/kb"};
  ShellProcess shell(run);
  ASSERT_TRUE(shell.started());
  const auto windows = vorlu::test::wait_for_windows(shell.pid(), std::chrono::seconds(20));
  ASSERT_EQ(windows.size(), 1u) << shell.stderr_bytes();
  EXPECT_EQ(windows[0].name, vorlu::shell::kEnglishTitle);
  // That no request comes cannot be waited for, so a mistaken load gets two seconds to show itself
  // before the check.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_TRUE(server_.requests().empty()) << "nothing is loaded from the platform's host";
  EXPECT_FALSE(shell.wait_exit(std::chrono::milliseconds(10)).has_value()) << "the shell keeps running";
}

TEST_F(ShellWindow, NoDisplayIsAFatalError) {
  ShellRun run = base_run("no-display", out_);
  run.env.emplace_back("DISPLAY", std::nullopt);
  // Both variables must go: with only DISPLAY removed, the shell could still open its window on a
  // Wayland session.
  run.env.emplace_back("WAYLAND_DISPLAY", std::nullopt);
  ShellProcess shell(run);
  const auto status = shell.wait_end(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(status->signaled()) << "ends abnormally, with no exit code of its own";
  // The signal shows that the process aborted and was not ended by the test, whose destructor runs
  // only after these checks.
  EXPECT_EQ(status->signal, SIGABRT);
  EXPECT_NE(shell.stderr_bytes().find("error while running vorlu desktop shell: "), std::string::npos)
      << shell.stderr_bytes();
  EXPECT_TRUE(server_.requests().empty());
}
