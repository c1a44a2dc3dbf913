// Start-up time of the shell beside a minimal WebKitGTK program: from the
// moment the process is started until its main window's page has finished
// loading (the page reports its load event to the local stand-in of the
// platform's host), median of 10 runs each, alternating. Also the resident
// memory of each program's UI process and web process once the page is up.
//
// Run inside the test world (a display, the test hosts, the test CA):
//   tests/support/run-isolated.sh --wm -- build-tests/bench/bench_startup
#ifdef VORLU_BENCH_WITHOUT_TEST_SUPPORT
#include <cstdio>
// Stands in for the benchmark when test support is absent: the target still builds, but running it
// ends with status 1.
int main() {
  std::fprintf(stderr, "bench_startup needs a test build (-DBUILD_TESTING=ON)\n");
  return 1;
}
#else
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/https_server.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPanelUrl = "https://kb.vorlu.test/app/kb?standalone=1&sv=1.1.0.11";
constexpr int kRuns = 10;

// Served to both programs, so they load the same content. The report is sent from the load event
// to the page's own origin.
constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>kb</title></head>"
    "<body><p>Knowledge Base</p><script>"
    "addEventListener('load', function () { fetch('/loaded', {method: 'POST', body: '1'}); });"
    "</script></body></html>";

// Set by the server's handler and polled by run_once. Zero means that no report has arrived in the
// current run.
std::atomic<long long> loaded_at{0};

long long now_ns() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// Starts a program with its output discarded. The first string is both the path and argv[0]. A
// failed exec is not reported to the caller: the child exits with 127, and run_once notices only
// that no page load arrives.
pid_t spawn(const std::vector<std::string>& argv_text) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    std::vector<char*> argv;
    for (const auto& a : argv_text) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// Asks the process to stop, polls for 150 * 20 ms = 3 s, then kills it. Either way the child is
// reaped, so no zombie is left for the next run.
void end(pid_t pid) {
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 150; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

long rss_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // For "VmRSS:   123456 kB", atol starts after the six characters of the label, skips the
    // blanks and stops at the unit, giving 123456. A process that is gone has no such line and
    // yields 0.
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// The web process among the descendants of `pid`.
std::optional<pid_t> web_process_of(pid_t pid) {
  std::map<pid_t, pid_t> parent;
  std::map<pid_t, std::string> comm;
  if (DIR* proc = ::opendir("/proc")) {
    while (dirent* e = ::readdir(proc)) {
      // atoi gives 0 for entries such as "self" or "meminfo", so only process directories pass the
      // next test.
      const pid_t p = static_cast<pid_t>(std::atoi(e->d_name));
      if (p <= 0) continue;
      std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
      std::string line;
      std::getline(stat, line);
      // The name in parentheses may itself contain blanks and parentheses, so it runs from the
      // first "(" to the last ")". For "42 (a) b) S 7" the name is "a) b" and the rest read below
      // is "S 7": the state, then the parent's id.
      const auto open = line.find('('), close = line.rfind(')');
      if (open == std::string::npos || close == std::string::npos || close + 2 > line.size()) continue;
      comm[p] = line.substr(open + 1, close - open - 1);
      std::istringstream rest(line.substr(close + 2));
      char state = 0;
      pid_t ppid = 0;
      rest >> state >> ppid;
      parent[p] = ppid;
    }
    ::closedir(proc);
  }
  for (const auto& [p, name] : comm) {
    // The kernel cuts process names to 15 characters, so "WebKitWebProcess" appears without its
    // last letter.
    if (name.rfind("WebKitWebProces", 0) != 0) continue;
    // Climbs the chain of parents, since the web process need not be a direct child. The count
    // test ends the climb at a process that was not recorded and keeps parent[q] from inserting an
    // entry.
    for (pid_t q = p; q > 1 && parent.count(q); q = parent[q]) {
      if (parent[q] == pid) return p;
    }
  }
  return std::nullopt;
}

struct Sample {
  double ms = 0;
  long ui_kib = 0, web_kib = 0;
  bool ok = false;
};

Sample run_once(const std::vector<std::string>& argv) {
  Sample s;
  // Cleared before the program starts, or the previous run's report would end this wait at once.
  loaded_at = 0;
  // Taken before the fork, so process creation and exec are part of the measured time.
  const long long start = now_ns();
  const pid_t pid = spawn(argv);
  const auto limit = Clock::now() + std::chrono::seconds(30);
  while (loaded_at == 0 && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (loaded_at != 0) {
    s.ok = true;
    // The end time was taken in the server's handler, so the 1 ms polling step above does not add
    // to the result. Dividing nanoseconds by 1e6 gives milliseconds.
    s.ms = static_cast<double>(loaded_at - start) / 1e6;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the page settle before measuring memory
    s.ui_kib = rss_kib(pid);
    if (const auto web = web_process_of(pid)) s.web_kib = rss_kib(*web);
  }
  // Runs after a timeout as well, so no program is left running beside the next measurement.
  end(pid);
  return s;
}

// Takes the element at size / 2 without averaging: with 10 values that is index 5, the sixth
// smallest. An empty list gives zero.
template <class T>
T median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? T{} : v[v.size() / 2];
}

}  // namespace

int main() {
  if (std::getenv("VORLU_ISOLATED_INSIDE") == nullptr || std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "run inside tests/support/run-isolated.sh --wm\n");
    return 1;
  }
  ::setenv("VORLU_SHARED_SIGNIN", "1", 1);
  vorlu::test::HttpsServer server;
  server.on("GET", "/app/kb", [](const vorlu::test::Request&) { return vorlu::test::Response::html(200, kPage); });
  server.on("POST", "/loaded", [](const vorlu::test::Request&) {
    // Only the first report of a run counts; a repeated load does not move the time.
    if (loaded_at == 0) loaded_at = now_ns();
    return vorlu::test::Response::text(200, "ok");
  });
  if (!server.start()) {
    std::fprintf(stderr, "server: %s\n", server.error().c_str());
    return 1;
  }

  const std::string dir = VORLU_BENCH_BINARY_DIR;
  const std::vector<std::string> shell = {dir + "/vorlu-kb"};
  const std::vector<std::string> reference = {dir + "/bench/bench_startup_reference", kPanelUrl};
  // The shell sets these for its web engine; the reference gets the same.
  ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);

  run_once(reference);  // warm the file cache for both
  run_once(shell);
  std::vector<double> shell_ms, ref_ms;
  std::vector<long> shell_ui, shell_web, ref_ui, ref_web;
  for (int i = 0; i < kRuns; ++i) {
    // Both programs run in each round, so slow drift of the machine affects the two lists alike.
    for (const bool is_shell : {true, false}) {
      const Sample s = run_once(is_shell ? shell : reference);
      if (!s.ok) {
        std::fprintf(stderr, "%s: the page did not report its load within 30 s\n", is_shell ? "shell" : "reference");
        return 1;
      }
      (is_shell ? shell_ms : ref_ms).push_back(s.ms);
      (is_shell ? shell_ui : ref_ui).push_back(s.ui_kib);
      (is_shell ? shell_web : ref_web).push_back(s.web_kib);
    }
  }
  const double s = median(shell_ms), r = median(ref_ms);
  std::printf("shell_startup_ms %.1f\n", s);
  std::printf("reference_startup_ms %.1f\n", r);
  std::printf("shell_ui_rss_kib %ld\n", median(shell_ui));
  std::printf("shell_web_rss_kib %ld\n", median(shell_web));
  std::printf("reference_ui_rss_kib %ld\n", median(ref_ui));
  std::printf("reference_web_rss_kib %ld\n", median(ref_web));
  std::printf("ratio %.3f\n", s / r);
  return 0;
}
#endif
