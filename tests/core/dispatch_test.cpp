// The core groups that need no window: every listed command of the path,
// image, resources, menu and tray groups is answered exactly once, names
// outside the lists are left alone, and the answers carry the work's result.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <variant>

#include "framework/channel/reply_sink.hpp"
#include "framework/core/core.hpp"
#include "framework/core/groups.hpp"

namespace {

using nlohmann::json;

// Holds what the reply channel delivered. Success and failure sit in separate optionals, so a
// reply of JSON null (a filled value holding null) stays distinct from no successful reply at all.
struct Outcome {
  std::optional<json> value;
  std::optional<std::string> error;
  int replies = 0;
};

// Bundles one invoke with the record of its reply. The record is shared with the reply callback,
// so it stays valid for whichever of the two lives longer.
struct Call {
  // Must stay declared before invoke: members are initialised in declaration order, and the
  // callback copies this pointer while invoke is being built.
  std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
  fw::Invoke invoke;

  // Builds the key as "plugin:group|command", for example "plugin:path|join". Both handles are
  // made from nullptr, so no window or application stands behind the call. The label is "main" for
  // each call, which lets a later call find an image made by an earlier one.
  Call(std::string_view group, std::string_view command, json args,
       std::optional<fw::acl::CallerOrigin> caller = std::nullopt)
      : invoke(std::string("plugin:") + std::string(group) + "|" + std::string(command),
               std::move(args), fw::WindowHandle(nullptr), "main", fw::AppHandle(nullptr),
               fw::detail::make_reply_channel(std::string(command), [o = outcome](fw::detail::ReplyOutcome r) {
                 // Counts before looking at the content, so a second reply shows up as 2 even if
                 // it carries the same value as the first.
                 ++o->replies;
                 // get_if gives null when the reply is not a JSON value; the other branch then
                 // reads it as an error and keeps the text.
                 if (auto* v = std::get_if<json>(&r)) o->value = *v;
                 else o->error = std::get<fw::detail::ReplyError>(r).text;
               }),
               caller.value_or(fw::unknown_caller())) {}
};

// Dispatches and gives what the page would get.
std::shared_ptr<Outcome> run(std::string_view group, std::string_view command, json args = json::object()) {
  // The arguments are moved on, so they are gone from here after this line. No caller is given,
  // which makes Call fall back to unknown_caller().
  Call call(group, command, std::move(args));
  bool taken = fw::core::dispatch(group, command, call.invoke);
  EXPECT_TRUE(taken) << group << "|" << command;
  // Read straight after dispatch with no event loop or waiting in between: a command that answered
  // later would show 0 here, and one that answered twice would show 2.
  EXPECT_EQ(call.outcome->replies, 1) << "answered before dispatch returned";
  // The shared pointer keeps the record alive after the local Call is destroyed.
  return call.outcome;
}

// Commands get an empty argument object, so one that needs arguments may well answer with an
// error. Whether the answer is a value or an error does not matter here; run checks that the
// command was taken and replied once.
TEST(CoreDispatch, EveryListedCommandOfTheWindowlessGroupsIsAnswered) {
  for (std::string_view group : {"path", "image", "resources", "menu", "tray"}) {
    // An empty list would let this loop pass without dispatching anything.
    ASSERT_FALSE(fw::core::group_commands(group).empty()) << group;
    // The names come from the list itself, so a command added to a group's list is exercised
    // without touching this test.
    for (std::string_view command : fw::core::group_commands(group)) {
      SCOPED_TRACE(std::string(group) + "|" + std::string(command));
      run(group, command);
    }
  }
}

TEST(CoreDispatch, UnknownNamesAreLeftAlone) {
  struct Case {
    const char* group;
    const char* command;
  };
  // Near misses matter most here: "basenames" has one letter too many and "Join" differs from the
  // real "join" only in case, so matching has to be exact and case-sensitive. Other rows use an
  // unknown group, empty names, and a made-up command in a group that does exist.
  const Case cases[] = {
      {"path", "basenames"}, {"path", "Join"},   {"image", "decode"}, {"menu", "open"},
      {"tray", "show"},      {"nope", "close"},  {"", ""},            {"event", "listen"},
      {"resources", "free"}, {"window", "fly"},  {"webview", "zoom"}, {"app", "quit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.group) + "|" + c.command);
    Call call(c.group, c.command, json::object());
    // Returning false is half of the contract; the next check covers the other half, that the
    // reply channel was not used up on the way.
    EXPECT_FALSE(fw::core::dispatch(c.group, c.command, call.invoke));
    EXPECT_FALSE(call.invoke.take_reply().replied()) << "the invoke must stay unanswered";
  }
}

TEST(CoreDispatch, MenusAndTrayAreRefused) {
  // The error is an optional string compared with a literal, so the check also fails when the
  // command replied with a value and left the error empty.
  EXPECT_EQ(run("menu", "new")->error, "menus are not supported on this system");
  EXPECT_EQ(run("menu", "popup")->error, "menus are not supported on this system");
  EXPECT_EQ(run("tray", "new")->error, "tray icons are not supported on this system");
  EXPECT_EQ(run("tray", "set_tooltip")->error, "tray icons are not supported on this system");
}

TEST(CorePath, Commands) {
  struct Case {
    const char* command;
    // In nlohmann::json a braced list made up of pairs that start with a string becomes an object,
    // while a plain list such as {"a", "b", "../c"} becomes an array. The rows below rely on both.
    json args;
    json want;
  };
  // Worked rows: "/a/./b/../c" drops the "." and lets ".." cancel "b", giving "/a/c". Joining "a",
  // "b" and "../c" gives "a/b/../c", which shortens to "a/c". The resolve row starts from the
  // absolute "/x", so its result does not depend on the working directory.
  const Case cases[] = {
      {"basename", {{"path", "/a/b.txt"}}, "b.txt"},
      {"basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}, "b"},
      {"dirname", {{"path", "/a/b.txt"}}, "/a"},
      {"extname", {{"path", "/a/b.txt"}}, ".txt"},
      {"is_absolute", {{"path", "a/b"}}, false},
      {"normalize", {{"path", "/a/./b/../c"}}, "/a/c"},
      {"join", {{"paths", {"a", "b", "../c"}}}, "a/c"},
      {"resolve", {{"paths", {"/x", "y"}}}, "/x/y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    auto o = run("path", c.command, c.args);
    // Has to be an ASSERT: the next line dereferences the optional, which is undefined when it is
    // empty. A refused command prints its error text here.
    ASSERT_TRUE(o->value.has_value()) << o->error.value_or("");
    EXPECT_EQ(*o->value, c.want);
  }
}

TEST(CorePath, BadArgumentsAreRefused) {
  struct Case {
    const char* command;
    json args;
    const char* error;
  };
  // A missing key and a value of the wrong type give different messages, and both name the full
  // command key. One wrong element, as in ["a", 1], refuses the whole array. The "ext" argument
  // may be left out, but once present it has to be a string.
  const Case cases[] = {
      {"basename", json::object(), "missing required key `path` for command `plugin:path|basename`"},
      {"dirname", {{"path", 3}}, "invalid args `path` for command `plugin:path|dirname`: expected a string"},
      {"join", {{"paths", "a/b"}}, "invalid args `paths` for command `plugin:path|join`: expected an array of strings"},
      {"join", {{"paths", {"a", 1}}}, "invalid args `paths` for command `plugin:path|join`: expected an array of strings"},
      {"resolve", json::object(), "missing required key `paths` for command `plugin:path|resolve`"},
      {"basename", {{"path", "a"}, {"ext", true}}, "invalid args `ext` for command `plugin:path|basename`: expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    auto o = run("path", c.command, c.args);
    EXPECT_FALSE(o->value.has_value());
    // Compares the text, not the pointers, because the left side is an optional std::string.
    EXPECT_EQ(o->error, c.error);
  }
}

TEST(CoreImage, MakeReadAndClose) {
  // Two pixels by one row at four bytes per pixel make 2 * 1 * 4 = 8 bytes, which is the length
  // the size check demands.
  json rgba = json::array({1, 2, 3, 4, 5, 6, 7, 8});
  auto made = run("image", "new", {{"rgba", rgba}, {"width", 2}, {"height", 1}});
  ASSERT_TRUE(made->value.has_value()) << made->error.value_or("");
  // The id must be stored as an unsigned number; a JSON number stored as a signed integer would
  // fail here even if its value were positive.
  ASSERT_TRUE(made->value->is_number_unsigned());
  auto rid = made->value->get<std::uint64_t>();

  auto size = run("image", "size", {{"rid", rid}});
  ASSERT_TRUE(size->value.has_value()) << size->error.value_or("");
  // The extra parentheses keep the commas inside the braces from being read as separate macro
  // arguments.
  EXPECT_EQ(*size->value, (json{{"width", 2}, {"height", 1}}));

  auto pixels = run("image", "rgba", {{"rid", rid}});
  ASSERT_TRUE(pixels->value.has_value());
  EXPECT_EQ(*pixels->value, rgba);

  // The image is freed through the resources group with the id that the image group gave out, so
  // both groups must work on the same table. Success is a reply holding null, which is not equal
  // to an empty optional.
  EXPECT_EQ(run("resources", "close", {{"rid", rid}})->value, json(nullptr));
  auto gone = run("image", "size", {{"rid", rid}});
  EXPECT_EQ(gone->error, "no image with resource id " + std::to_string(rid));
  // Closing again has nothing to free and still succeeds.
  EXPECT_EQ(run("resources", "close", {{"rid", rid}})->value, json(nullptr));
}

TEST(CoreImage, BadInputIsRefused) {
  struct Case {
    const char* command;
    json args;
  };
  // A 1 x 1 image needs exactly 4 bytes, so three are refused. Values 256 and -1 do not fit in a
  // byte and must not be wrapped, a width of 1.5 must not be rounded, and a string is not accepted
  // in place of the array. An id of -1 is an error too, not a huge unsigned number.
  const Case cases[] = {
      {"new", {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}}},
      {"new", {{"rgba", {1, 2, 3, 256}}, {"width", 1}, {"height", 1}}},
      {"new", {{"rgba", {1, 2, 3, -1}}, {"width", 1}, {"height", 1}}},
      {"new", {{"rgba", {1, 2, 3, 4}}, {"width", 1.5}, {"height", 1}}},
      {"new", {{"rgba", "AQID"}, {"width", 1}, {"height", 1}}},
      {"from_bytes", {{"bytes", {1, 2, 3}}}},
      {"from_bytes", json::object()},
      {"from_path", {{"path", "/nonexistent/picture.png"}}},
      {"rgba", {{"rid", 999999999}}},
      {"size", {{"rid", -1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    auto o = run("image", c.command, c.args);
    EXPECT_FALSE(o->value.has_value());
    // The wording is left open here; the test asks for an error and no value.
    EXPECT_TRUE(o->error.has_value());
  }
}

// Pages are trusted by origin, which says nothing about the user's disk:
// only the application's own pages may have a file read. Any other caller
// is refused alike whether or not the file exists.
TEST(CoreImage, OnlyTheApplicationsOwnPagesReadFiles) {
  // A 1x1 PNG, one opaque red pixel.
  constexpr unsigned char kRedPixelPng[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xde, 0x00,
      0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x08, 0xd7, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01,
      0x01, 0x00, 0x18, 0xdd, 0x8d, 0xb0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60,
      0x82};
  const std::string file = ::testing::TempDir() + "/fw_dispatch_red.png";
  {
    // The enclosing block matters: its end destroys the stream, which flushes and closes the file
    // before a command reads it. Opening also truncates a file left by an earlier run.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(kRedPixelPng), sizeof kRedPixelPng);
  }
  // This path is not created by the test, so the row using it shows that a refused caller gets the
  // same text for a file that is not there.
  const std::string missing = ::testing::TempDir() + "/fw_dispatch_missing.png";
  const std::string refused = "Command plugin:image|from_path not allowed by ACL";
  using Kind = fw::acl::CallerOrigin::Kind;
  const fw::acl::CallerOrigin remote{Kind::Remote, fw::url::parse("https://pages.example.test/")};
  struct Case {
    const char* name;
    // Left empty, Call uses unknown_caller(), which has to be refused just like a remote page.
    std::optional<fw::acl::CallerOrigin> caller;
    std::string path;
    bool reads;
  };
  const Case cases[] = {
      {"own page", fw::acl::CallerOrigin{Kind::Local, std::nullopt}, file, true},
      {"remote page", remote, file, false},
      {"remote page, no such file", remote, missing, false},
      {"caller not said", std::nullopt, file, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built by hand because run has no way to pass a caller.
    Call call("image", "from_path", {{"path", c.path}}, c.caller);
    ASSERT_TRUE(fw::core::dispatch("image", "from_path", call.invoke));
    ASSERT_EQ(call.outcome->replies, 1);
    if (c.reads) {
      ASSERT_TRUE(call.outcome->value.has_value()) << call.outcome->error.value_or("");
      // This second call goes through run and so has an unknown caller, yet it may read the
      // pixels: the origin limits reading from disk, not the use of an image already loaded under
      // the same label.
      auto pixels = run("image", "rgba", {{"rid", *call.outcome->value}});
      EXPECT_EQ(pixels->value, (json{255, 0, 0, 255}));
    } else {
      EXPECT_FALSE(call.outcome->value.has_value());
      EXPECT_EQ(call.outcome->error, refused);
    }
  }
  std::remove(file.c_str());
}

}  // namespace
