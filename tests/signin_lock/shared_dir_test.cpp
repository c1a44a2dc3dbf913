// Where the shared directory lies, the wall clock, and the sign-out stamp
// reader, including directories in the shared temporary directory that were
// planted by someone else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <vector>

#include "tests/support/scratch_env.hpp"
#include "shared-signin/src/shared_dir.hpp"

namespace vorlu::signin {
namespace {

using testing::EnvGuard;
using testing::ScratchDir;

// Checks how the shared directory is picked from the environment, how the sign-out stamp inside it
// is parsed, and when the reader refuses a directory. Table tests cover the path choice and the
// parser; two fixtures then work on real files below a scratch directory. The second fixture sets
// the environment first and derives the path with shared_dir() afterwards, and its tests plant a
// directory or a link at that path. There a stored 42 that comes back as 0 means the directory was
// refused.
TEST(HomeKey, IsTheLowHalfOfTheSixtyFourBitHash) {
  // An unset, empty or non-UTF-8 HOME gets this same key, which is why it returns as nohome in the
  // table below.
  EXPECT_EQ(home_key(""), "84222325");
  EXPECT_EQ(home_key("/home/user"), "09ba673d");
}

struct DirCase {
  std::string name;
  std::optional<std::string> signin_dir, runtime_dir, tmpdir, home;
  std::string expected;
};

TEST(SharedDir, ChoosesItsBaseFromTheEnvironment) {
  const std::string user = "vorlu-signin-09ba673d";
  const std::string nohome = "vorlu-signin-84222325";
  // The order of choice is VORLU_SIGNIN_DIR, XDG_RUNTIME_DIR, TMPDIR, then /tmp. An explicit
  // directory is taken as it stands, without the per-user name appended. An empty value counts as
  // unset for the first two, but an empty TMPDIR is still used as the base and leaves a bare
  // relative name.
  const std::vector<DirCase> cases = {
      {"explicit directory", "/x/y", "/run/u", "/t", "/home/user", "/x/y"},
      {"explicit relative directory", "rel/d", "/run/u", "/t", "/home/user", "rel/d"},
      {"explicit but empty", "", "/run/u", "/t", "/home/user", "/run/u/" + user},
      {"runtime directory", std::nullopt, "/run/u", "/t", "/home/user", "/run/u/" + user},
      {"runtime directory empty", std::nullopt, "", "/t", "/home/user", "/t/" + user},
      {"no runtime directory", std::nullopt, std::nullopt, "/t", "/home/user", "/t/" + user},
      {"no TMPDIR either", std::nullopt, std::nullopt, std::nullopt, "/home/user", "/tmp/" + user},
      {"TMPDIR empty", std::nullopt, "", "", "/home/user", user},
      {"HOME unset", std::nullopt, "/run/u", "/t", std::nullopt, "/run/u/" + nohome},
      {"HOME empty", std::nullopt, "/run/u", "/t", "", "/run/u/" + nohome},
      {"HOME not UTF-8", std::nullopt, "/run/u", "/t", "/home/\xFF", "/run/u/" + nohome},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EnvGuard env;
    // Absent means unset and an empty string means set to nothing, which differ for TMPDIR. Each
    // case settles all four variables, so nothing from the caller's environment can decide a
    // result.
    auto apply = [&](const char* name, const std::optional<std::string>& v) {
      if (v) {
        env.set(name, *v);
      } else {
        env.unset(name);
      }
    };
    apply("VORLU_SIGNIN_DIR", c.signin_dir);
    apply("XDG_RUNTIME_DIR", c.runtime_dir);
    apply("TMPDIR", c.tmpdir);
    apply("HOME", c.home);
    EXPECT_EQ(shared_dir().string(), c.expected);
  }
}

TEST(NowMs, FollowsTheWallClock) {
  auto wall = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  // Reading the same clock before and after brackets now_ms() without a tolerance; it holds as
  // long as the clock is not set back in between.
  auto before = wall();
  auto now = now_ms();
  auto after = wall();
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

struct StampCase {
  std::string text;
  std::int64_t expected;
};

TEST(SignedOutAt, ParsesOneSignedDecimalInteger) {
  // Blanks around the number are dropped, Unicode ones included, but inside it they spoil the
  // text. Values beyond 64 bits give 0 and are not clamped: 9223372036854775808 is one more than
  // INT64_MAX. Literals such as "\xFF" "7" are split because a hex escape would swallow the
  // following 7 as another digit.
  const std::vector<StampCase> cases = {
      {" 42\n  ", 42},
      {"42\n", 42},
      {"+5", 5},
      {"-5", -5},
      {"+", 0},
      {"-", 0},
      {"12a", 0},
      {"1 2", 0},
      {"0x10", 0},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", 0},
      {"-9223372036854775808", INT64_MIN},
      {"-9223372036854775809", 0},
      {"99999999999999999999999", 0},
      {"", 0},
      {" \t\n", 0},
      {"++5", 0},
      {"\xC2\xA0" "7\xE3\x80\x80", 7},  // no-break and ideographic spaces
      {"7\xFF", 0},
      {"\xFF" "7", 0},
      {"\xEF\xBC\x97", 0},  // a full-width digit is no ASCII digit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_signed_out_at(c.text), c.expected);
  }
}

class StampFile : public ::testing::Test {
 protected:
  void write(const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // reader opens the file. Opening truncates, so a second write replaces the first.
    std::ofstream(scratch.path() / "signed-out-at", std::ios::binary) << text;
  }
  ScratchDir scratch;
};

TEST_F(StampFile, ReadsTheFileInTheDirectory) {
  write(" 42\n  ");
  EXPECT_EQ(read_signed_out_at(scratch.path()), 42);
  write("-17\n");
  EXPECT_EQ(read_signed_out_at(scratch.path()), -17);
}

TEST_F(StampFile, MissingEmptyOrUnreadableIsZero) {
  EXPECT_EQ(read_signed_out_at(scratch.path()), 0);
  EXPECT_EQ(read_signed_out_at(scratch.path() / "no-such-dir"), 0);
  write("");
  EXPECT_EQ(read_signed_out_at(scratch.path()), 0);
  // The empty file has to go before a directory can take its name; the reader then finds an entry
  // that exists but has no text to read.
  std::filesystem::remove(scratch.path() / "signed-out-at");
  std::filesystem::create_directory(scratch.path() / "signed-out-at");
  EXPECT_EQ(read_signed_out_at(scratch.path()), 0);
}

// A shared directory whose base is the shared temporary directory: TMPDIR
// points at a scratch directory and nothing else names the directory.
class SharedTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("TMPDIR", scratch.path().string());
    env.unset("XDG_RUNTIME_DIR");
    env.unset("VORLU_SIGNIN_DIR");
    env.set("HOME", "/home/user");
    dir = shared_dir();
    // The path is derived but not created, so each test decides what stands there. If the parent
    // is not the scratch directory, the test body does not run.
    ASSERT_EQ(dir.parent_path(), scratch.path());
    elsewhere = scratch.path() / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    std::ofstream(elsewhere / "signed-out-at") << "42\n";
  }
  ScratchDir scratch;
  EnvGuard env;
  std::filesystem::path dir, elsewhere;
};

TEST_F(SharedTempDir, OwnDirectoryIsRead) {
  std::filesystem::create_directory(dir);
  std::ofstream(dir / "signed-out-at") << "42\n";
  // This is the counterpart of the refusals below: a real directory of the user's own, in the same
  // place, does yield 42.
  EXPECT_TRUE(is_in_shared_temp(dir));
  EXPECT_EQ(read_signed_out_at(dir), 42);
}

TEST_F(SharedTempDir, SymbolicLinkIsNotFollowed) {
  std::filesystem::create_directory_symlink(elsewhere, dir);
  EXPECT_EQ(read_signed_out_at(dir), 0);
  // Named explicitly, the same link is the user's own choice.
  env.set("VORLU_SIGNIN_DIR", dir.string());
  // The path has not changed, only the environment, so the refusal depends on how the directory
  // was named at the time of reading.
  EXPECT_EQ(read_signed_out_at(dir), 42);
}

TEST_F(SharedTempDir, DirectoryOfAnotherUserIsNotRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a directory away";
  std::filesystem::create_directory(dir);
  std::ofstream(dir / "signed-out-at") << "42\n";
  // Only the directory changes hands; the stamp inside keeps its owner. The refusal therefore
  // rests on who owns the directory.
  ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
  EXPECT_EQ(read_signed_out_at(dir), 0);
}

TEST_F(SharedTempDir, SpellingOfTheTemporaryDirectoryDoesNotMatter) {
  EXPECT_TRUE(is_in_shared_temp(dir));
  EXPECT_TRUE(is_in_shared_temp(dir.string() + "/"));
  EXPECT_TRUE(is_in_shared_temp(scratch.path() / "." / dir.filename()));
  env.set("TMPDIR", scratch.path().string() + "/");
  EXPECT_TRUE(is_in_shared_temp(shared_dir()));
  std::filesystem::create_directory_symlink(elsewhere, dir);
  EXPECT_EQ(read_signed_out_at(shared_dir()), 0);
  // With a trailing slash, POSIX path lookup follows a final symbolic link, so the slash must not
  // hide the link from the check.
  EXPECT_EQ(read_signed_out_at(dir.string() + "/"), 0);
  // Only direct children of the temporary directory count; a path one level deeper does not.
  EXPECT_FALSE(is_in_shared_temp(scratch.path() / "sub" / dir.filename()));
}

TEST_F(SharedTempDir, RuntimeDirectoryIsNotChecked) {
  // Under XDG_RUNTIME_DIR the base is private to the user already.
  env.set("XDG_RUNTIME_DIR", elsewhere.string());
  // This must be asked again after the change, since dir still holds the path below TMPDIR. The
  // new path has elsewhere as its parent, and the link leads back there to the stamp of 42.
  auto runtime_dir = shared_dir();
  std::filesystem::create_directory_symlink(elsewhere, runtime_dir);
  EXPECT_FALSE(is_in_shared_temp(runtime_dir));
  EXPECT_EQ(read_signed_out_at(runtime_dir), 42);
}

}  // namespace
}  // namespace vorlu::signin
