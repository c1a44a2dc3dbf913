// The larger test screen, and inspecting the shell under test.
#include "shell_process.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// Looks at windows by running X command-line tools through run_capture, at processes by reading
// /proc, and gives tests a second X server to run against. Tools and child processes inherit this
// process's environment, so the DISPLAY that BigDisplay::start sets decides which screen they see.
// Window queries meant for that screen must therefore run between start and stop. A tool that
// prints nothing shows up as an empty result, whatever the reason.
extern char** environ;

namespace vorlu::e2e {

// Cuts trailing line feeds and spaces, so "4194307\n" comes back as "4194307" and can go straight
// into another command line. A failed popen also gives an empty string.
std::string run_capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

std::vector<pid_t> processes_with_cmdline(const std::vector<std::string>& argv) {
  std::string wanted;
  // /proc ends each argument with a NUL, so {"sh", "-c"} must read "sh\0-c\0". Comparing the whole
  // string rules out processes with extra arguments.
  for (const auto& a : argv) wanted += a + '\0';
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may exit during the scan; its file then fails to open and reads as empty instead
    // of throwing.
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (cmdline == wanted) found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

std::vector<std::string> windows_of(pid_t pid) {
  std::istringstream lines(run_capture("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null"));
  std::vector<std::string> ids;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) ids.push_back(line);
  return ids;
}

std::optional<std::string> window_named(const std::string& title) {
  // Titles are test inputs without quotes.
  std::string ids = run_capture("xdotool search --name '^" + title + "$' 2>/dev/null | head -n 1");
  if (ids.empty()) return std::nullopt;
  return ids;
}

std::string wm_state(const std::string& window) {
  return run_capture("xprop -id " + window + " _NET_WM_STATE 2>/dev/null");
}

std::string frame_extents(const std::string& window) {
  std::string line = run_capture("xprop -id " + window + " _NET_FRAME_EXTENTS 2>/dev/null");
  // From "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 20, 5" this keeps "1, 1, 20, 5"; without the
  // property no "= " is printed.
  auto eq = line.find("= ");
  return eq == std::string::npos ? std::string() : line.substr(eq + 2);
}

BigDisplay::~BigDisplay() { stop(); }

bool BigDisplay::start(int width, int height) {
  // Xvfb picks a free display number itself and writes it to fd 3, so runs
  // side by side never collide.
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::vector<std::string> xvfb{"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"};
  std::vector<char*> argv;
  for (auto& a : xvfb) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  int rc = posix_spawn(&xvfb_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end, or the read below would not see end of file if Xvfb
  // exits early.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  std::string number;
  char c;
  // The wait is up to ten seconds per byte. Reading "7\n" gives ":7"; a timeout or end of file
  // before the first digit makes start fail.
  struct pollfd wait_for{fds[0], POLLIN, 0};
  while (poll(&wait_for, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) return false;
  display_ = ":" + number;
  old_display_ = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  // Set before openbox is spawned, because openbox finds its screen through the inherited
  // environment.
  setenv("DISPLAY", display_.c_str(), 1);
  std::vector<std::string> wm{"/usr/bin/openbox", "--sm-disable"};
  std::vector<char*> wm_argv;
  for (auto& a : wm) wm_argv.push_back(a.data());
  wm_argv.push_back(nullptr);
  if (posix_spawn(&wm_, wm_argv[0], nullptr, nullptr, wm_argv.data(), environ) != 0) return false;
  // Spawning returns before the window manager is ready; this root property appears once it has
  // taken over the screen.
  return eventually([] {
    return run_capture("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos;
  }, std::chrono::seconds(10));
}

void BigDisplay::stop() {
  // The window manager goes first, while its X server still runs. Setting the pid to -1 makes a
  // second stop, such as the destructor's, harmless.
  for (pid_t* p : {&wm_, &xvfb_}) {
    if (*p <= 0) continue;
    kill(*p, SIGTERM);
    int status;
    waitpid(*p, &status, 0);
    *p = -1;
  }
  if (!display_.empty()) setenv("DISPLAY", old_display_.c_str(), 1);
  display_.clear();
}

std::string active_window() { return run_capture("xdotool getactivewindow 2>/dev/null"); }

}  // namespace vorlu::e2e
