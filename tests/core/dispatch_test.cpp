// The core groups that need no window: every listed command of the path,
// image, resources, menu and tray groups is answered exactly once, names
// outside the lists are left alone, and the answers carry the work's result.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "framework/channel/reply_sink.hpp"
#include "framework/core/core.hpp"
#include "framework/core/groups.hpp"

namespace {

using nlohmann::json;

struct Outcome {
  std::optional<json> value;
  std::optional<std::string> error;
  int replies = 0;
};

struct Call {
  std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
  fw::Invoke invoke;

  Call(std::string_view group, std::string_view command, json args)
      : invoke(std::string("plugin:") + std::string(group) + "|" + std::string(command),
               std::move(args), fw::WindowHandle(nullptr), "main", fw::AppHandle(nullptr),
               fw::detail::make_reply_channel(std::string(command), [o = outcome](fw::detail::ReplyOutcome r) {
                 ++o->replies;
                 if (auto* v = std::get_if<json>(&r)) o->value = *v;
                 else o->error = std::get<fw::detail::ReplyError>(r).text;
               })) {}
};

// Dispatches and gives what the page would get.
std::shared_ptr<Outcome> run(std::string_view group, std::string_view command, json args = json::object()) {
  Call call(group, command, std::move(args));
  bool taken = fw::core::dispatch(group, command, call.invoke);
  EXPECT_TRUE(taken) << group << "|" << command;
  EXPECT_EQ(call.outcome->replies, 1) << "answered before dispatch returned";
  return call.outcome;
}

TEST(CoreDispatch, EveryListedCommandOfTheWindowlessGroupsIsAnswered) {
  for (std::string_view group : {"path", "image", "resources", "menu", "tray"}) {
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
  const Case cases[] = {
      {"path", "basenames"}, {"path", "Join"},   {"image", "decode"}, {"menu", "open"},
      {"tray", "show"},      {"nope", "close"},  {"", ""},            {"event", "listen"},
      {"resources", "free"}, {"window", "fly"},  {"webview", "zoom"}, {"app", "quit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.group) + "|" + c.command);
    Call call(c.group, c.command, json::object());
    EXPECT_FALSE(fw::core::dispatch(c.group, c.command, call.invoke));
    EXPECT_FALSE(call.invoke.take_reply().replied()) << "the invoke must stay unanswered";
  }
}

TEST(CoreDispatch, MenusAndTrayAreRefused) {
  EXPECT_EQ(run("menu", "new")->error, "menus are not supported on this system");
  EXPECT_EQ(run("menu", "popup")->error, "menus are not supported on this system");
  EXPECT_EQ(run("tray", "new")->error, "tray icons are not supported on this system");
  EXPECT_EQ(run("tray", "set_tooltip")->error, "tray icons are not supported on this system");
}

TEST(CorePath, Commands) {
  struct Case {
    const char* command;
    json args;
    json want;
  };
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
    EXPECT_EQ(o->error, c.error);
  }
}

TEST(CoreImage, MakeReadAndClose) {
  json rgba = json::array({1, 2, 3, 4, 5, 6, 7, 8});
  auto made = run("image", "new", {{"rgba", rgba}, {"width", 2}, {"height", 1}});
  ASSERT_TRUE(made->value.has_value()) << made->error.value_or("");
  ASSERT_TRUE(made->value->is_number_unsigned());
  auto rid = made->value->get<std::uint64_t>();

  auto size = run("image", "size", {{"rid", rid}});
  ASSERT_TRUE(size->value.has_value()) << size->error.value_or("");
  EXPECT_EQ(*size->value, (json{{"width", 2}, {"height", 1}}));

  auto pixels = run("image", "rgba", {{"rid", rid}});
  ASSERT_TRUE(pixels->value.has_value());
  EXPECT_EQ(*pixels->value, rgba);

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
    EXPECT_TRUE(o->error.has_value());
  }
}

}  // namespace
