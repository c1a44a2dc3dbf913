// Events between the native side and the pages of every window.
#include <mutex>

#include "framework/app/app_state.hpp"
#include "test_context.hpp"
#include "tests/support/fw_harness.hpp"

using nlohmann::json;
using namespace fwtest;

namespace {

fw::AppContext events_context() {
  auto ctx = channel_context({});
  for (auto* key : kEventKeys) {
    ctx.authority.allow[key] = {local_grant({"main", "ok-*"}), remote_grant("kb.vorlu.test", {"main", "ok-*"})};
  }
  return ctx;
}

constexpr const char* kListen =
    "window.__got = []; window.__done = false;"
    "window.__off = await window.__FW__.event.listen('test:ping', e => window.__got.push(e.payload));"
    "await window.__FW__.event.listen('test:done', () => { window.__done = true; });"
    "return true;";

std::expected<json, std::string> wait_done(const fw::WindowHandle& w) {
  return poll_js(w, "return window.__done ? window.__got : null;", [](const json& v) { return !v.is_null(); });
}

std::expected<void, std::string> open_page(const fw::AppHandle& app, const std::string& label) {
  auto w = app.create_window(blank_window(label));
  if (!w) return std::unexpected(w.error());
  if (auto r = load_html(*w, "<!doctype html><p>events</p>", kGrantedBase); !r) return r;
  auto r = run_js(*w, kListen);
  if (!r) return std::unexpected(r.error());
  return {};
}

}  // namespace

TEST(Events, EmitReachesEveryListeningPageUntilItUnlistens) {
  int code = run_app(events_context(), {}, [&](fw::AppHandle app) {
    ASSERT_TRUE(open_page(app, "main"));
    ASSERT_TRUE(open_page(app, "ok-2"));
    auto main = *app.get_window("main");
    auto second = *app.get_window("ok-2");

    ASSERT_TRUE(app.emit("test:ping", {{"n", 1}}));
    ASSERT_TRUE(app.emit("test:done", nullptr));
    for (auto* w : {&main, &second}) {
      SCOPED_TRACE(w->label());
      auto got = wait_done(*w);
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(*got, json::array({{{"n", 1}}}));
    }

    // The unlisten function stops the handler of that page only.
    ASSERT_TRUE(run_js(main, "await window.__off(); window.__done = false; return true;"));
    ASSERT_TRUE(run_js(second, "window.__done = false; return true;"));
    ASSERT_TRUE(app.emit("test:ping", {{"n", 2}}));
    ASSERT_TRUE(app.emit("test:done", nullptr));
    auto got_main = wait_done(main);
    ASSERT_TRUE(got_main) << got_main.error();
    EXPECT_EQ(*got_main, json::array({{{"n", 1}}}));
    auto got_second = wait_done(second);
    ASSERT_TRUE(got_second) << got_second.error();
    EXPECT_EQ(*got_second, json::array({{{"n", 1}}, {{"n", 2}}}));
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST(Events, PageEmitReachesNativeListenersAndOtherPages) {
  int code = run_app(events_context(), {}, [&](fw::AppHandle app) {
    std::mutex m;
    std::vector<json> heard;
    auto id = app.listen("test:ping", [&](const json& payload) {
      std::lock_guard lock(m);
      heard.push_back(payload);
    });
    ASSERT_TRUE(open_page(app, "main"));
    ASSERT_TRUE(open_page(app, "ok-2"));
    auto main = *app.get_window("main");
    auto second = *app.get_window("ok-2");
    auto sent = run_js(main, "await window.__FW__.event.emit('test:ping', {from: 'main'});"
                             "await window.__FW__.event.emit('test:done'); return true;");
    ASSERT_TRUE(sent) << sent.error();
    auto got = wait_done(second);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, json::array({{{"from", "main"}}}));
    ASSERT_TRUE(wait_until([&] {
      std::lock_guard lock(m);
      return !heard.empty();
    }));
    {
      std::lock_guard lock(m);
      EXPECT_EQ(heard, (std::vector<json>{json{{"from", "main"}}}));
    }

    // emit_to reaches the pages of the named window only.
    ASSERT_TRUE(run_js(main, "window.__done = false; window.__got = []; return true;"));
    ASSERT_TRUE(run_js(second, "window.__done = false; window.__got = []; return true;"));
    ASSERT_TRUE(run_js(main, "await window.__FW__.event.emitTo('ok-2', 'test:ping', 'only you');"
                             "await window.__FW__.event.emit('test:done'); return true;"));
    auto got_second = wait_done(second);
    ASSERT_TRUE(got_second) << got_second.error();
    EXPECT_EQ(*got_second, json::array({"only you"}));
    auto got_main = wait_done(main);
    ASSERT_TRUE(got_main) << got_main.error();
    EXPECT_EQ(*got_main, json::array());

    // A once-handler hears one event only.
    ASSERT_TRUE(run_js(second, "window.__once = []; window.__done = false;"
                               "await window.__FW__.event.once('test:ping', e => window.__once.push(e.payload));"
                               "return true;"));
    ASSERT_TRUE(app.emit("test:ping", 1));
    ASSERT_TRUE(app.emit("test:ping", 2));
    ASSERT_TRUE(app.emit("test:done", nullptr));
    auto once = poll_js(second, "return window.__done ? window.__once : null;", [](const json& v) { return !v.is_null(); });
    ASSERT_TRUE(once) << once.error();
    EXPECT_EQ(*once, json::array({1}));

    app.unlisten(id);
    // After unlisten the native listener hears nothing more.
    ASSERT_TRUE(app.emit("test:ping", "after"));
    ASSERT_TRUE(app.emit("test:done", nullptr));
    ASSERT_TRUE(run_js(second, "window.__done = false; return true;"));
    ASSERT_TRUE(app.emit("test:done", nullptr));
    ASSERT_TRUE(poll_js(second, "return window.__done || null;", [](const json& v) { return !v.is_null(); }));
    {
      std::lock_guard lock(m);
      // The page's emit, the one sent to "ok-2" only, and the two of the once test.
      EXPECT_EQ(heard, (std::vector<json>{json{{"from", "main"}}, "only you", 1, 2}));
    }
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST(Events, NamesOutsideTheAllowedCharactersAreRefused) {
  int code = run_app(events_context(), {}, [&](fw::AppHandle app) {
    for (const char* good : {"a", "vorlu://update-progress", "A_b-9/c:d"}) {
      SCOPED_TRACE(good);
      EXPECT_TRUE(app.emit(good, nullptr));
    }
    for (const char* bad : {"", "with space", "dot.name", "semi;colon", "ü"}) {
      SCOPED_TRACE(bad);
      auto r = app.emit(bad, nullptr);
      ASSERT_FALSE(r);
      EXPECT_NE(r.error().find("invalid event name"), std::string::npos) << r.error();
    }
    ASSERT_TRUE(open_page(app, "main"));
    auto main = *app.get_window("main");
    auto r = run_js(main, "try { await window.__FW__.event.listen('bad name', () => {}); return 'listened'; }"
                          "catch (e) { return String(e); }");
    ASSERT_TRUE(r) << r.error();
    EXPECT_NE(r->get<std::string>().find("invalid event name"), std::string::npos) << r->dump();
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

// A new document in the web view gets nothing that the old one listened for,
// even when it watches the bridge's own event on the document.
TEST(Events, NewDocumentDoesNotReceiveTheOldDocumentsEvents) {
  int code = run_app(events_context(), {}, [&](fw::AppHandle app) {
    ASSERT_TRUE(open_page(app, "main"));
    auto main = *app.get_window("main");
    ASSERT_TRUE(load_html(main, "<!doctype html><p>second document</p>", kGrantedBase));
    ASSERT_TRUE(run_js(main, "window.__spy = []; document.addEventListener('__fw:evt', e => window.__spy.push(e.detail));"
                             "window.__done = false; window.__got = [];"
                             "await window.__FW__.event.listen('test:done', () => { window.__done = true; });"
                             "return true;"));
    ASSERT_TRUE(app.emit("test:ping", "for the old document"));
    ASSERT_TRUE(app.emit("test:done", nullptr));
    auto got = wait_done(main);
    ASSERT_TRUE(got) << got.error();
    auto spy = run_js(main, "return window.__spy;");
    ASSERT_TRUE(spy) << spy.error();
    ASSERT_EQ(spy->size(), 1u) << spy->dump();
    EXPECT_EQ((*spy)[0].get<std::string>().find("for the old document"), std::string::npos);
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}
