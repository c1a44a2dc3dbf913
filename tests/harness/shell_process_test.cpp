// The end-to-end harness's child process handling, with /bin/sh standing in
// for the desktop program: line splitting, exit status, environment, and
// that terminate() leaves nothing of the child's group behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/shell_process.hpp"

namespace vorlu::test {
namespace {

using namespace std::chrono_literals;

// Signal 0 only asks whether the process exists and sends nothing. The check for a positive pid
// matters because kill treats 0 and negative numbers as process groups. A zombie still counts as
// alive here.
bool alive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

TEST(ShellChild, LinesOfBothStreamsInOrderAndTheLastUnterminatedOne) {
  ShellChild p;
  // The script covers a plain line end, a carriage return that must be dropped, and a last line
  // without any line end.
  ASSERT_TRUE(p.start({"-c", "printf 'a\\nb\\r\\n'; printf 'e1\\ne2\\n' >&2; printf 'tail' >&2; exit 7"}, {}, "/bin/sh"))
      << p.error();
  auto status = p.wait_exit(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, (ExitStatus{7, 0}));
  // The exit status can be known before the last output has been read, so the final line is
  // awaited before the lists are compared.
  ASSERT_TRUE(p.wait_for_stderr_line("tail", 5s)) << p.stderr_text();
  EXPECT_EQ(p.stdout_lines(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(p.stderr_lines(), (std::vector<std::string>{"e1", "e2", "tail"}));
  // The last argument is the index at which the search starts. "e1" at index 0 would match too,
  // but it is skipped and "e2" is returned.
  EXPECT_EQ(p.wait_for_stderr_line([](std::string_view l) { return l.starts_with("e"); }, 1s, 1), "e2");
}

TEST(ShellChild, WaitsAreBoundedAndEndWithTheStream) {
  ShellChild p;
  // The sleep keeps the stream open, so the waits below can end only by reaching their own limits.
  ASSERT_TRUE(p.start({"-c", "echo ready >&2; sleep 30"}, {}, "/bin/sh")) << p.error();
  ASSERT_TRUE(p.wait_for_stderr_line("ready", 10s));
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(p.wait_for_stderr_line("never", 300ms));
  EXPECT_FALSE(p.wait_exit(300ms));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  EXPECT_TRUE(p.running());

  ShellChild done;
  ASSERT_TRUE(done.start({"-c", "echo only >&2"}, {}, "/bin/sh"));
  ASSERT_TRUE(done.wait_exit(10s));
  const auto t1 = std::chrono::steady_clock::now();
  // The limit of 20 seconds is far above the 10 allowed below, so returning in time proves that
  // the wait noticed the end of the stream.
  EXPECT_FALSE(done.wait_for_stderr_line("never", 20s)) << "an ended stream holds no more lines";
  EXPECT_LT(std::chrono::steady_clock::now() - t1, 10s);
}

TEST(ShellChild, EnvironmentDefaultAndOverrides) {
  // Set in the test's own environment before any start, so the children inherit it.
  setenv("VORLU_HARNESS_INHERITED", "yes", 1);
  struct Case {
    const char* name;
    // A value sets the variable and nullopt removes it, even if it was inherited. Entries apply in
    // order, so a later one for the same name wins. Without an override the child sees the shared
    // sign-in variable as "0".
    EnvOverrides env;
    const char* expected;
  };
  const Case cases[] = {
      {"default", {}, "signin=0 inherited=yes extra="},
      {"override", {{"VORLU_SHARED_SIGNIN", "1"}, {"EXTRA", "x y"}}, "signin=1 inherited=yes extra=x y"},
      {"unset", {{"VORLU_SHARED_SIGNIN", std::nullopt}, {"VORLU_HARNESS_INHERITED", std::nullopt}},
       "signin=- inherited=- extra="},
      {"last wins", {{"EXTRA", "1"}, {"EXTRA", "2"}}, "signin=0 inherited=yes extra=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellChild p;
    // The shell form ${NAME--} gives "-" only when the variable is unset, which keeps an unset
    // variable apart from an empty one.
    ASSERT_TRUE(p.start({"-c", "echo \"signin=${VORLU_SHARED_SIGNIN--} inherited=${VORLU_HARNESS_INHERITED--} extra=$EXTRA\""},
                        c.env, "/bin/sh"));
    ASSERT_TRUE(p.wait_exit(10s));
    EXPECT_EQ(p.wait_for_stdout_line("signin=", 5s), c.expected);
  }
  unsetenv("VORLU_HARNESS_INHERITED");
}

TEST(ShellChild, SharedSigninAsInheritedAddsNothing) {
  struct Case {
    const char* name;
    const char* inherited;  // nullptr: unset in the test
    EnvOverrides env;
    const char* expected;
  };
  const Case cases[] = {
      {"unset stays unset", nullptr, {}, "signin=-"},
      {"inherited value kept", "1", {}, "signin=1"},
      {"override still applies", "1", {{"VORLU_SHARED_SIGNIN", "0"}}, "signin=0"},
  };
  const char* before = std::getenv("VORLU_SHARED_SIGNIN");
  // Copied into a string at once, because the pointer from getenv may no longer be valid after the
  // setenv and unsetenv calls in the loop.
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.inherited) {
      setenv("VORLU_SHARED_SIGNIN", c.inherited, 1);
    } else {
      unsetenv("VORLU_SHARED_SIGNIN");
    }
    ShellChild p;
    ASSERT_TRUE(p.start({"-c", "echo \"signin=${VORLU_SHARED_SIGNIN--}\""}, c.env, "/bin/sh",
                        SharedSignin::AsInherited));
    ASSERT_TRUE(p.wait_exit(10s));
    EXPECT_EQ(p.wait_for_stdout_line("signin=", 5s), c.expected);
  }
  // Puts back what was there before, including the case where the variable was not set at all.
  if (saved) {
    setenv("VORLU_SHARED_SIGNIN", saved->c_str(), 1);
  } else {
    unsetenv("VORLU_SHARED_SIGNIN");
  }
}

TEST(ShellChild, StandardErrorTextAcrossLineEnds) {
  ShellChild p;
  // The sleep keeps the stream open after "cd", so the match cannot depend on a line end or on the
  // end of the stream.
  ASSERT_TRUE(p.start({"-c", "printf 'ab\\ncd' >&2; sleep 30"}, {}, "/bin/sh")) << p.error();
  EXPECT_TRUE(p.wait_for_stderr_text("b\ncd", 10s)) << "an unterminated last line counts as soon as it is read";
  EXPECT_FALSE(p.wait_for_stderr_text("never", 200ms));
}

TEST(ShellChild, TerminateLeavesNothingOfTheGroup) {
  // The process id in the name keeps test programs running at the same time out of each other's
  // directory.
  const auto dir = std::filesystem::temp_directory_path() / ("harness-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto pidfile = dir / "helper";
  struct Case {
    const char* name;
    std::string script;
    // The signal that ends the shell itself, not the helper.
    int end_signal;
  };
  // $! is the pid of the background helper. It is written before "up" is printed, so the file is
  // complete once that line has been seen. An ignored signal stays ignored across exec, so the
  // sleeping helper ignores SIGTERM in both cases.
  const Case cases[] = {
      // The program ignores SIGTERM: only SIGKILL after the grace ends it.
      {"program ignores TERM", "trap '' TERM; sleep 60 & echo $! > '" + pidfile.string() + "'; echo up >&2; wait",
       SIGKILL},
      // The program ends on SIGTERM, a helper of it would stay.
      {"helper ignores TERM",
       "(trap '' TERM; exec sleep 60) & echo $! > '" + pidfile.string() + "'; echo up >&2; wait", SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the pid of the previous case, so that an old number cannot be read as the new
    // helper.
    std::filesystem::remove(pidfile);
    pid_t helper = -1;
    std::optional<ExitStatus> status;
    {
      ShellChild p;
      ASSERT_TRUE(p.start({"-c", c.script}, {}, "/bin/sh"));
      ASSERT_TRUE(p.wait_for_stderr_line("up", 10s));
      std::ifstream(pidfile) >> helper;
      ASSERT_TRUE(alive(helper));
      const auto t0 = std::chrono::steady_clock::now();
      status = p.terminate(500ms);
      EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    }
    ASSERT_TRUE(status);
    EXPECT_EQ(status->signal, c.end_signal);
    // The helper is not ours to reap: it counts as gone once it no longer
    // runs (a zombie waiting for its reaper shows as state Z).
    bool gone = false;
    // Allows up to 100 * 20 ms = 2 s. A stat file that cannot be read means the process has been
    // reaped. Otherwise the state letter follows the name in parentheses, so ") Z " marks a
    // zombie.
    for (int i = 0; i < 100 && !gone; ++i) {
      std::ifstream stat("/proc/" + std::to_string(helper) + "/stat");
      std::string line;
      gone = !std::getline(stat, line) || line.find(") Z ") != std::string::npos;
      if (!gone) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(gone) << "pid " << helper << " outlived terminate()";
    // Ends a leftover helper, so that a failed test does not leave a process sleeping for a
    // minute.
    if (!gone) kill(helper, SIGKILL);
  }
  std::filesystem::remove_all(dir);
}

TEST(ShellChild, ExactBytesOnceBothStreamsHaveEnded) {
  ShellChild p;
  ASSERT_TRUE(p.start({"-c", "printf 'one\\r\\ntwo\\n'; printf 'e\\n\\nlast' >&2"}, {}, "/bin/sh")) << p.error();
  auto status = p.wait_exit(10s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited());
  EXPECT_FALSE(status->signaled());
  // The child's exit does not mean that everything it wrote has been read. The exact bytes are
  // compared only after both streams have ended.
  ASSERT_TRUE(p.wait_output_end(5s));
  EXPECT_EQ(p.stdout_bytes(), "one\r\ntwo\n") << "line ends kept as written";
  EXPECT_EQ(p.stderr_bytes(), "e\n\nlast");
  // The text is joined from the split lines, so the carriage return and the final line end are
  // missing here.
  EXPECT_EQ(p.stdout_text(), "one\ntwo") << "the joined lines stay as they were";

  ShellChild open;
  ASSERT_TRUE(open.start({"-c", "sleep 30"}, {}, "/bin/sh")) << open.error();
  EXPECT_FALSE(open.wait_output_end(300ms)) << "the streams are open while the child runs";
  auto killed = open.terminate(1s);
  ASSERT_TRUE(killed);
  EXPECT_TRUE(killed->signaled());
  EXPECT_FALSE(killed->exited());
}

TEST(ShellChild, SignalStatusAndUnstartable) {
  ShellChild p;
  // $$ is the shell's own pid, so the shell ends by a signal and has no exit code: the status
  // holds -1 and SIGSEGV.
  ASSERT_TRUE(p.start({"-c", "kill -SEGV $$"}, {}, "/bin/sh"));
  auto status = p.wait_exit(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, (ExitStatus{-1, SIGSEGV}));
  EXPECT_EQ(p.wait_exit(0ms), status) << "the status is kept";
  EXPECT_FALSE(p.start({}, {}, "/bin/sh")) << "one process per object";

  ShellChild missing;
  EXPECT_FALSE(missing.start({}, {}, "/nonexistent/vorlu-kb"));
  EXPECT_NE(missing.error().find("/nonexistent/vorlu-kb"), std::string::npos) << missing.error();
  // With no process started, both calls come back empty instead of waiting for an exit that cannot
  // happen.
  EXPECT_FALSE(missing.wait_exit(10ms));
  EXPECT_FALSE(missing.terminate());
}

}  // namespace
}  // namespace vorlu::test
