// Path text operations and the XDG base directories of the "path" group.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/core/path_ops.hpp"

namespace path = fw::core::path;

namespace {

TEST(PathOps, Normalize) {
  struct Case {
    const char* in;
    const char* out;
  };
  // An empty result becomes ".", and a trailing slash survives. In "../a/../.." the first later
  // ".." cancels "a" and the other one has nothing left to cancel, so "../.." remains. Under the
  // root there is nothing above, so "/../a" is "/a".
  const Case cases[] = {
      {"", "."},           {".", "."},           {"./", "./"},
      {"/", "/"},          {"//", "/"},          {"/a//b/", "/a/b/"},
      {"a/./b", "a/b"},    {"a/../b", "b"},      {"a/..", "."},
      {"/..", "/"},        {"/../a", "/a"},      {"../a/../..", "../.."},
      {"a/b/../../..", ".."}, {"/a/b/c/../../d", "/a/d"}, {"a/b/", "a/b/"},
      {"..", ".."},        {"/a/./", "/a/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(path::normalize(c.in), c.out);
  }
}

TEST(PathOps, Join) {
  struct Case {
    std::vector<std::string> parts;
    const char* out;
  };
  // Empty parts are skipped, and no usable part at all gives ".". The parts "/a", "b/" and "../c"
  // form "/a/b/../c", which shortens to "/a/c".
  const Case cases[] = {
      {{}, "."},
      {{"", ""}, "."},
      {{"a", "b", "c"}, "a/b/c"},
      {{"/a", "b/", "../c"}, "/a/c"},
      {{"a", "", "b"}, "a/b"},
      {{"/a", "/b"}, "/a/b"},  // joining never starts over at an absolute part
      {{"a", ".."}, "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.parts));
    EXPECT_EQ(path::join(c.parts), c.out);
  }
}

TEST(PathOps, Resolve) {
  struct Case {
    std::vector<std::string> parts;
    const char* out;
  };
  // Unlike join, an absolute part starts over: "/a", "/b", "c" gives "/b/c". Relative parts hang
  // off the base, so ".." from "/work" is the root. The trailing slash of "a/" is not kept.
  const Case cases[] = {
      {{}, "/work"},
      {{"a"}, "/work/a"},
      {{"/a", "b"}, "/a/b"},
      {{"/a", "/b", "c"}, "/b/c"},
      {{"a/", ""}, "/work/a"},
      {{".."}, "/"},
      {{"/x/y/", ".."}, "/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.parts));
    // The base directory is passed in, so the expected results do not depend on where the test is
    // run.
    EXPECT_EQ(path::resolve(c.parts, "/work"), c.out);
  }
}

TEST(PathOps, DirnameBasenameExtname) {
  struct Case {
    const char* in;
    const char* dir;
    const char* base;
    const char* ext;
  };
  // Trailing slashes are ignored, so "/a/b/" has the name "b" in "/a". The extension starts at the
  // last dot, giving ".gz" for "b.tar.gz" and a lone "." for "b.". A dot that begins the name, as
  // in ".bashrc", starts no extension.
  const Case cases[] = {
      {"/a/b/c.txt", "/a/b", "c.txt", ".txt"},
      {"/a/b/", "/a", "b", ""},
      {"a", ".", "a", ""},
      {"", ".", "", ""},
      {"/", "/", "", ""},
      {"//a", "/", "a", ""},
      {"a/b.tar.gz", "a", "b.tar.gz", ".gz"},
      {".bashrc", ".", ".bashrc", ""},
      {"a/.bashrc", "a", ".bashrc", ""},
      {"a/b.", "a", "b.", "."},
      {"a//b", "a", "b", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(path::dirname(c.in), c.dir);
    EXPECT_EQ(path::basename(c.in), c.base);
    EXPECT_EQ(path::extname(c.in), c.ext);
  }
  // The given ending is cut off when the name really ends with it, and a different ending leaves
  // the name whole.
  EXPECT_EQ(path::basename("/a/b.html", ".html"), "b");
  EXPECT_EQ(path::basename("/a/.html", ".html"), ".html") << "the whole name is not an extension";
  EXPECT_EQ(path::basename("/a/b.html", ".js"), "b.html");
}

TEST(PathOps, IsAbsolute) {
  EXPECT_TRUE(path::is_absolute("/"));
  EXPECT_TRUE(path::is_absolute("/a"));
  EXPECT_FALSE(path::is_absolute("a/b"));
  // A leading slash decides, so the empty path counts as relative.
  EXPECT_FALSE(path::is_absolute(""));
  EXPECT_FALSE(path::is_absolute("./a"));
}

// Stands in for the process environment, so the tests neither read nor change real variables.
struct FakeEnv {
  // The transparent comparator std::less<> lets find take a string_view without building a string
  // first.
  std::map<std::string, std::string, std::less<>> vars;
  path::EnvLookup lookup() const {
    // Captures this, so the FakeEnv must outlive the returned function and stay where it is.
    return [this](std::string_view name) -> std::optional<std::string> {
      auto it = vars.find(name);
      // An unset variable gives nullopt, while one set to "" gives an empty string; the config
      // rows below need that difference.
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  }
};

TEST(PathOps, BaseDirectories) {
  struct Case {
    const char* name;
    std::map<std::string, std::string, std::less<>> env;
    std::optional<std::string> want;  // nullopt: an error
  };
  // An XDG variable counts when it holds an absolute path; "relative" and "" fall back to the
  // directory under HOME. With XDG_DATA_HOME set, app_local_data needs no HOME. The runtime
  // directory has no fallback, but temp falls back to "/tmp". The app_ names append the
  // identifier, and app_log adds "logs" below the data directory.
  const Case cases[] = {
      {"home", {{"HOME", "/home/u"}}, "/home/u"},
      {"home", {{"HOME", "/home/u/"}}, "/home/u"},
      {"home", {}, std::nullopt},
      {"config", {{"HOME", "/home/u"}}, "/home/u/.config"},
      {"config", {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}}, "/cfg"},
      {"config", {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "relative"}}, "/home/u/.config"},
      {"config", {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", ""}}, "/home/u/.config"},
      {"data", {{"HOME", "/h"}}, "/h/.local/share"},
      {"local_data", {{"HOME", "/h"}, {"XDG_DATA_HOME", "/d"}}, "/d"},
      {"cache", {{"HOME", "/h"}}, "/h/.cache"},
      {"state", {{"HOME", "/h"}}, "/h/.local/state"},
      {"runtime", {{"XDG_RUNTIME_DIR", "/run/user/1000"}}, "/run/user/1000"},
      {"runtime", {{"HOME", "/h"}}, std::nullopt},
      {"temp", {}, "/tmp"},
      {"temp", {{"TMPDIR", "/var/tmp/x"}}, "/var/tmp/x"},
      {"app_config", {{"HOME", "/h"}}, "/h/.config/org.example.app"},
      {"app_data", {{"HOME", "/h"}}, "/h/.local/share/org.example.app"},
      {"app_local_data", {{"XDG_DATA_HOME", "/d"}}, "/d/org.example.app"},
      {"app_cache", {{"HOME", "/h"}}, "/h/.cache/org.example.app"},
      {"app_log", {{"HOME", "/h"}}, "/h/.local/share/org.example.app/logs"},
      {"app_config", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + ::testing::PrintToString(c.env));
    FakeEnv env{c.env};
    // The result has two layers: the outer one tells whether the name is known, the inner one
    // whether the environment yields a directory.
    auto r = path::base_directory(c.name, "org.example.app", env.lookup());
    ASSERT_TRUE(r.has_value()) << "a known name";
    if (c.want) {
      ASSERT_TRUE(r->has_value()) << r->error();
      // One dereference for each layer; the two assertions above must have passed first.
      EXPECT_EQ(**r, *c.want);
    } else {
      EXPECT_FALSE(r->has_value());
    }
  }
  FakeEnv env;
  // An unknown name leaves the outer layer empty, unlike a known name whose variable is missing,
  // which gives an inner error.
  EXPECT_FALSE(path::base_directory("downloads", "x", env.lookup()).has_value());
}

}  // namespace
