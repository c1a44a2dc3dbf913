// Child processes of the shell: the speech tool and its probe, installers,
// xdg-open and second instances. Started with posix_spawn (never through a
// shell), so a text from a page can only ever be one argument. Children that
// are not waited for are reaped by a detached thread blocked in waitpid on
// that one pid, so none stays behind as a zombie and nobody waits for it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <string>
#include <vector>

namespace vorlu::shell {

struct ChildSpec {
  std::string program;             // a path, or a bare name searched on PATH
  std::string argv0;               // empty: the program text
  std::vector<std::string> args;   // after argv[0]
  bool search_path = false;
  bool quiet = false;              // standard output and error to /dev/null
};

// The started child's pid, or the errno of the failure to start it.
std::expected<pid_t, int> start_child(const ChildSpec& spec);

// Waits for the child; its wait status, or the errno of waitpid.
std::expected<int, int> wait_child(pid_t pid);

// Waits at most `limit` for the child; one still running then is killed
// (SIGKILL) and reaped, and the wait status tells of that signal.
std::expected<int, int> wait_child_at_most(pid_t pid, std::chrono::milliseconds limit);

// Lets go of a running child: it is reaped in the background when it ends.
void release_child(pid_t pid);

}  // namespace vorlu::shell
