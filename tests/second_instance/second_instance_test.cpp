// Starting the own executable again. This test program is that executable:
// started with one argument it records its command line, where its standard
// streams go and its working directory, then ends before any test runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "src/commands/second_instance.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRecordEnv = "VORLU_SECOND_INSTANCE_RECORD";

// Runs before main: in the child, record and leave at once.
const bool recorded_as_child = [] {
  const char* record = std::getenv(kRecordEnv);
  if (!record) return false;
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  std::string tmp = std::string(record) + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary);
    out << args << '\n' << fs::read_symlink("/proc/self/fd/1").string() << '\n' << fs::current_path().string();
  }
  fs::rename(tmp, record);
  std::_Exit(0);
}();

TEST(SecondInstance, StartsTheOwnExecutableWithExactlyTheAddress) {
  ASSERT_FALSE(recorded_as_child);
  char tmpl[] = "/tmp/vorlu-second-instance.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  const fs::path record = dir / "record";
  setenv(kRecordEnv, record.c_str(), 1);
  auto exe = vorlu::shell::own_executable_path();
  ASSERT_TRUE(exe);
  EXPECT_EQ(fs::path(*exe), fs::canonical("/proc/self/exe"));

  const std::string address = "https://kb.vorlu.test/app/kb?x=1 2;echo$(id)";
  auto pid = vorlu::shell::start_second_instance(address);
  unsetenv(kRecordEnv);
  ASSERT_TRUE(pid);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(record));
  std::ifstream in(record, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // argv[0] is the executable's path, argv[1] the address as one argument.
  const std::string expected_args = *exe + std::string(1, '\0') + address + std::string(1, '\0');
  EXPECT_EQ(content, expected_args + "\n" + fs::read_symlink("/proc/self/fd/1").string() + "\n" +
                         fs::current_path().string());
  // Reaped once it has ended: no zombie left behind.
  const fs::path proc = "/proc/" + std::to_string(*pid);
  while (fs::exists(proc) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(fs::exists(proc));
  fs::remove_all(dir);
}

}  // namespace
