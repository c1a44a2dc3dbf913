// The channel's pure rules, without a display: message decoding, the
// caller's origin, the document check, plugin keys, reply envelopes, event
// and window label rules, and the reply sink's one-reply guarantee.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/app/app.hpp"
#include "framework/channel/message.hpp"
#include "framework/channel/reply_sink.hpp"
#include "framework/window/window_labels.hpp"

using nlohmann::json;
using namespace fw::channel;

namespace {

const std::string kKey = "0123456789abcdef0123456789abcdef";

std::string wire(std::string_view key, std::string_view doc, std::string_view url, std::string_view payload) {
  return std::string(key) + "\n" + std::string(doc) + "\n" + std::string(url) + "\n" + std::string(payload);
}

}  // namespace

TEST(ChannelRules, DecodeMessage) {
  struct Case {
    const char* name;
    std::string raw;
    bool ok;
    std::string command;
    json args;
  } cases[] = {
      {"well formed", wire(kKey, "d1", "https://a.test/", R"({"cmd":"echo","args":{"a":1}})"), true, "echo",
       {{"a", 1}}},
      {"no args", wire(kKey, "d1", "https://a.test/", R"({"cmd":"x"})"), true, "x", json::object()},
      {"null args", wire(kKey, "d1", "https://a.test/", R"({"cmd":"x","args":null})"), true, "x", json::object()},
      {"payload with newlines inside strings", wire(kKey, "d", "u:", "{\"cmd\":\"x\",\"args\":{\"t\":\"a\\nb\"}}"),
       true, "x", {{"t", "a\nb"}}},
      {"wrong key", wire("ffff", "d1", "https://a.test/", R"({"cmd":"x"})"), false, "", {}},
      {"key with a suffix", wire(kKey + "0", "d1", "https://a.test/", R"({"cmd":"x"})"), false, "", {}},
      {"no key", wire("", "d1", "https://a.test/", R"({"cmd":"x"})"), false, "", {}},
      {"missing document", kKey + "\n" + R"({"cmd":"x"})", false, "", {}},
      {"empty document", wire(kKey, "", "https://a.test/", R"({"cmd":"x"})"), false, "", {}},
      {"not JSON", wire(kKey, "d", "https://a.test/", "{cmd:x}"), false, "", {}},
      {"JSON but not an object", wire(kKey, "d", "https://a.test/", "[1]"), false, "", {}},
      {"command not text", wire(kKey, "d", "https://a.test/", R"({"cmd":5})"), false, "", {}},
      {"arguments an array", wire(kKey, "d", "https://a.test/", R"({"cmd":"x","args":[1]})"), false, "", {}},
      {"arguments a string", wire(kKey, "d", "https://a.test/", R"({"cmd":"x","args":"a"})"), false, "", {}},
      {"empty", "", false, "", {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = decode_message(c.raw, kKey);
    ASSERT_EQ(m.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(m.error(), kBadMessageText);
      continue;
    }
    EXPECT_EQ(m->command, c.command);
    EXPECT_EQ(m->args, c.args);
  }
  auto m = decode_message(wire(kKey, "doc-9", "https://a.test/p?q", R"({"cmd":"x"})"), kKey);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->doc, "doc-9");
  EXPECT_EQ(m->doc_url, "https://a.test/p?q");
  // A process whose key is empty accepts nothing.
  EXPECT_FALSE(decode_message(wire("", "d", "u:", R"({"cmd":"x"})"), ""));
}

TEST(ChannelRules, CallerOrigin) {
  const std::set<std::string, std::less<>> schemes{"fwapp", "other-app"};
  struct Case {
    const char* address;
    fw::acl::CallerOrigin::Kind kind;
    std::optional<std::string> href;
  } cases[] = {
      {"fwapp://localhost/index.html", fw::acl::CallerOrigin::Kind::Local, std::nullopt},
      {"fwapp://elsewhere/x", fw::acl::CallerOrigin::Kind::Local, std::nullopt},
      {"other-app://x/y", fw::acl::CallerOrigin::Kind::Local, std::nullopt},
      {"FWAPP://localhost/index.html", fw::acl::CallerOrigin::Kind::Local, std::nullopt},
      {"https://kb.vorlu.test/app/kb?x=1", fw::acl::CallerOrigin::Kind::Remote, "https://kb.vorlu.test/app/kb?x=1"},
      {"http://localhost/", fw::acl::CallerOrigin::Kind::Remote, "http://localhost/"},
      {"fwappx://localhost/", fw::acl::CallerOrigin::Kind::Remote, "fwappx://localhost/"},
      {"about:blank", fw::acl::CallerOrigin::Kind::Remote, "about:blank"},
      {"", fw::acl::CallerOrigin::Kind::Remote, std::nullopt},
      {"no address", fw::acl::CallerOrigin::Kind::Remote, std::nullopt},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.address);
    auto o = classify_origin(c.address, schemes);
    EXPECT_EQ(o.kind, c.kind);
    EXPECT_EQ(o.url ? std::optional<std::string>(o.url->href()) : std::nullopt, c.href);
  }
}

TEST(ChannelRules, SameDocumentOrigin) {
  struct Case {
    const char* doc;
    const char* view;
    bool same;
  } cases[] = {
      {"https://kb.vorlu.test/a", "https://kb.vorlu.test/b?x#y", true},
      {"https://KB.vorlu.test/a", "https://kb.vorlu.test:443/", true},
      {"fwapp://localhost/index.html", "fwapp://localhost/other.html", true},
      {"https://kb.vorlu.test/", "https://other.test/", false},
      {"https://other.test/", "https://kb.vorlu.test/", false},
      {"http://kb.vorlu.test/", "https://kb.vorlu.test/", false},
      {"https://kb.vorlu.test:8443/", "https://kb.vorlu.test/", false},
      {"", "https://kb.vorlu.test/", false},
      {"https://kb.vorlu.test/", "", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.doc) + " vs " + c.view);
    EXPECT_EQ(same_document_origin(c.doc, c.view), c.same);
  }
}

TEST(ChannelRules, PluginKeys) {
  struct Case {
    const char* key;
    bool plugin;
    const char* group;
    const char* command;
  } cases[] = {
      {"plugin:window|title", true, "window", "title"},
      {"plugin:event|listen", true, "event", "listen"},
      {"plugin:a|b|c", true, "a", "b|c"},
      {"plugin:window", true, "window", ""},
      {"plugin:|x", true, "", "x"},
      {"vorlu_window_ctl", false, "", ""},
      {"Plugin:window|title", false, "", ""},
      {"plugin", false, "", ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto k = split_plugin_key(c.key);
    ASSERT_EQ(k.has_value(), c.plugin);
    if (!k) continue;
    EXPECT_EQ(k->group, c.group);
    EXPECT_EQ(k->command, c.command);
  }
  EXPECT_EQ(not_found_text("oriv_devtools"), "Command oriv_devtools not found");
}

TEST(ChannelRules, ReplyEnvelopes) {
  EXPECT_EQ(json::parse(encode_ok(nullptr)), (json{{"ok", nullptr}}));
  EXPECT_EQ(json::parse(encode_ok({{"a", {1, 2}}})), (json{{"ok", {{"a", {1, 2}}}}}));
  EXPECT_EQ(json::parse(encode_err("vorlu_window_ctl: unknown op")), (json{{"err", "vorlu_window_ctl: unknown op"}}));
  // Text that is not UTF-8 still gives a readable envelope.
  auto bad = encode_err(std::string("bad \xff byte"));
  auto parsed = json::parse(bad, nullptr, false);
  ASSERT_FALSE(parsed.is_discarded()) << bad;
  EXPECT_TRUE(parsed["err"].is_string());
  // Line separators cannot end the page's script string early.
  EXPECT_EQ(encode_ok("\u2028").find("\u2028"), std::string::npos);
}

// Depth is counted in levels of arrays and objects; the walk itself must
// survive any depth, and a reply too deep to write out becomes an error.
TEST(ChannelRules, NestingDepth) {
  auto nested = [](std::size_t levels) {
    return json::parse(std::string(levels, '[') + std::string(levels, ']'));
  };
  struct Case {
    const char* name;
    json value;
    std::size_t limit;
    bool deeper;
  };
  const Case cases[] = {
      {"scalar", 7, 0, false},
      {"empty array at limit 0", json::array(), 0, true},
      {"empty array", json::array(), 1, false},
      {"exactly the limit", nested(kMaxNesting), kMaxNesting, false},
      {"one past the limit", nested(kMaxNesting + 1), kMaxNesting, true},
      {"deep inside an object", {{"a", {{"b", nested(kMaxNesting - 1)}}}}, kMaxNesting, true},
      {"deep after shallow siblings", json::array({1, json::array(), "x", nested(4)}), 4, true},
      {"wide but shallow", json(std::vector<json>(100000, json::array({1}))), 2, false},
      {"a million levels", nested(1000000), kMaxNesting, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(nests_deeper_than(c.value, c.limit), c.deeper);
  }
  EXPECT_EQ(json::parse(encode_ok(nested(1000000))), (json{{"err", kTooDeepReplyText}}));
  EXPECT_EQ(json::parse(encode_ok(nested(kMaxNesting))), (json{{"ok", nested(kMaxNesting)}}));
}

TEST(ChannelRules, EventNames) {
  for (const char* good : {"a", "vorlu://update-progress", "fw://drag-drop", "A_b-9/c:d"}) {
    SCOPED_TRACE(good);
    EXPECT_TRUE(valid_event_name(good));
  }
  for (const char* bad : {"", " ", "a b", "a.b", "a\nb", "\xc3\xa9", "a*", "a\"b"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(valid_event_name(bad));
  }
}

TEST(ChannelRules, WindowLabels) {
  for (const char* good : {"main", "vorlu-battle-1", "private-", "a/b:c_d"}) {
    SCOPED_TRACE(good);
    EXPECT_FALSE(fw::window_label_error(good));
  }
  for (const char* bad : {"", "with space", "dot.ted", "\xc3\xa9"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(fw::window_label_error(bad));
  }
  EXPECT_EQ(fw::label_in_use_text("main"), "a window with the label \"main\" already exists");
}

TEST(ReplySink, SettlesOnceAndAnswersWhenDropped) {
  std::vector<std::string> seen;
  auto record = [&seen](fw::detail::ReplyOutcome o) {
    if (auto* e = std::get_if<fw::detail::ReplyError>(&o))
      seen.push_back("err:" + e->text);
    else
      seen.push_back("ok:" + std::get<json>(o).dump());
  };
  {
    auto ch = fw::detail::make_reply_channel("a", record);
    EXPECT_FALSE(ch.replied());
    ch.resolve(1);
    EXPECT_TRUE(ch.replied());
    ch.reject("late");
    ch.resolve(2);
  }
  {
    auto ch = fw::detail::make_reply_channel("b", record);
    ch.reject("no");
    ch.resolve(3);
  }
  { auto dropped = fw::detail::make_reply_channel("dropped_cmd", record); }
  {
    auto first = fw::detail::make_reply_channel("moved", record);
    fw::ReplyChannel second = std::move(first);
    second.resolve("once");
  }
  {
    // Assigning over an unanswered channel answers it.
    auto target = fw::detail::make_reply_channel("overwritten", record);
    target = fw::detail::make_reply_channel("replacement", record);
    target.resolve(true);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"ok:1", "err:no", "err:command dropped_cmd ended without a reply",
                                            "ok:\"once\"", "err:command overwritten ended without a reply",
                                            "ok:true"}));
}

TEST(ReplySink, RacingRepliesFromThreadsDeliverExactlyOne) {
  for (int round = 0; round < 50; ++round) {
    std::atomic<int> delivered{0};
    auto sink = std::make_shared<fw::detail::ReplySink>("race", [&](fw::detail::ReplyOutcome) { ++delivered; });
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([sink, i] { sink->settle(json(i)); });
    for (auto& t : threads) t.join();
    sink.reset();
    EXPECT_EQ(delivered.load(), 1);
  }
}

TEST(AppBuild, WithoutADisplayTheBuildFailsAsAValue) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  fw::AppBuilder builder;
  auto app = std::move(builder).build(fw::AppContext{});
  ASSERT_FALSE(app);
  EXPECT_NE(app.error().find("GTK"), std::string::npos) << app.error();
}
