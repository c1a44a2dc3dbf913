// The command channel in real windows under Xvfb: replies, refusals by the
// access table, not-found and unanswered commands, and frames of another
// origin that try to send commands.
#include <atomic>
#include <mutex>
#include <thread>

#include "framework/app/app_state.hpp"
#include "framework/channel/invoke.hpp"
#include "test_context.hpp"
#include "tests/support/fw_harness.hpp"
#include "tests/support/https_server.hpp"

using nlohmann::json;
using namespace fwtest;

namespace {

struct Seen {
  std::mutex m;
  std::vector<std::string> commands;
  std::string window_label, webview_label;
  void add(const fw::Invoke& inv) {
    std::lock_guard lock(m);
    commands.push_back(inv.command());
    window_label = inv.window().label();
    webview_label = inv.webview_label();
  }
  bool saw(const std::string& c) {
    std::lock_guard lock(m);
    return std::find(commands.begin(), commands.end(), c) != commands.end();
  }
};

fw::CommandHandler test_handler(Seen& seen) {
  return [&seen](fw::Invoke inv) -> bool {
    seen.add(inv);
    const auto& c = inv.command();
    if (c == "echo") {
      inv.resolve(inv.args());
    } else if (c == "fail") {
      inv.reject("boom");
    } else if (c == "later") {
      std::thread([inv = std::move(inv)]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        inv.resolve("from another thread");
      }).detach();
    } else if (c == "drop") {
      // taken, and dropped unanswered
    } else if (c == "attack") {
      inv.resolve("the attack got through");
    } else {
      return false;
    }
    return true;
  };
}

std::string page(const std::string& body = "") { return "<!doctype html><html><body>" + body + "</body></html>"; }

}  // namespace

TEST(Channel, InvokeSettlesThePagesPromiseOnce) {
  Seen seen;
  auto ctx = channel_context({"echo", "fail", "later", "drop", "decline", "plugin:nosuch|x"});
  int code = run_app(std::move(ctx), {.handler = test_handler(seen)}, [&](fw::AppHandle app) {
    auto w = app.create_window(blank_window("main"));
    ASSERT_TRUE(w) << w.error();
    ASSERT_TRUE(load_html(*w, page(), kGrantedBase));
    struct Case {
      const char* command;
      json args;
      json expected;
    } cases[] = {
        {"echo", {{"a", json::array({1, "x", nullptr})}, {"b", {{"c", true}}}},
         {{"ok", {{"a", json::array({1, "x", nullptr})}, {"b", {{"c", true}}}}}}},
        {"fail", json::object(), {{"err", "boom"}}},
        {"later", json::object(), {{"ok", "from another thread"}}},
        {"drop", json::object(), {{"err", "command drop ended without a reply"}}},
        {"decline", json::object(), {{"err", "Command decline not found"}}},
        {"plugin:nosuch|x", json::object(), {{"err", "Command plugin:nosuch|x not found"}}},
        {"secret", json::object(), {{"err", "Command secret not allowed by ACL"}}},
    };
    for (auto& c : cases) {
      SCOPED_TRACE(c.command);
      EXPECT_EQ(invoke_from_page(*w, c.command, c.args), c.expected);
    }
    EXPECT_FALSE(seen.saw("secret")) << "a refused command reached the handler";
    {
      std::lock_guard lock(seen.m);
      EXPECT_EQ(seen.window_label, "main");
      EXPECT_EQ(seen.webview_label, "main");
    }
    // Many calls in flight at once each get their own reply.
    auto many = run_js(*w,
                       "const ps = []; for (let i = 0; i < 50; i++) ps.push(window.__FW__.core.invoke('echo', {i}));"
                       "return (await Promise.all(ps)).map(r => r.i);");
    ASSERT_TRUE(many) << many.error();
    json expected = json::array();
    for (int i = 0; i < 50; ++i) expected.push_back(i);
    EXPECT_EQ(*many, expected);
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST(Channel, AccessTestJudgesWindowLabelAndPageOrigin) {
  Seen seen;
  int code = run_app(channel_context({"echo"}), {.handler = test_handler(seen)}, [&](fw::AppHandle app) {
    struct Case {
      const char* label;
      const char* base;
      bool granted;
    } cases[] = {
        {"main", "https://kb.vorlu.test/", true},
        {"ok-1", "https://kb.vorlu.test/deep/page?q=1", true},
        {"main", "fwapp://localhost/index.html", true},
        {"other", "https://kb.vorlu.test/", false},
        {"main2", "https://kb.vorlu.test/", false},
        {"other", "fwapp://localhost/index.html", false},
        {"main", "https://other.test/", false},
        {"main", "http://kb.vorlu.test/", false},
        {"main", "https://kb.vorlu.test:8443/", false},
        {"main", "https://deep.sub.vorlu.test/", false},
    };
    for (auto& c : cases) {
      SCOPED_TRACE(std::string(c.label) + " at " + c.base);
      auto w = app.get_window(c.label);
      if (!w) {
        auto made = app.create_window(blank_window(c.label));
        ASSERT_TRUE(made) << made.error();
        w = *made;
      }
      ASSERT_TRUE(load_html(*w, page(), c.base));
      json expected = c.granted ? json{{"ok", {{"n", 1}}}} : json{{"err", "Command echo not allowed by ACL"}};
      EXPECT_EQ(invoke_from_page(*w, "echo", {{"n", 1}}), expected);
    }
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

// A frame of another origin tries every road to the native side, also with
// the channel key in hand.
TEST(Channel, FrameOfAnotherOriginCannotSendCommands) {
  Seen seen;
  vorlu::test::HttpsServer server;
  auto attack = [&](const std::string& key) {
    return R"JS(
      (async () => {
        const out = { api: typeof window.__FW__, posted: [], refused: [] };
        const handlers = window.webkit && window.webkit.messageHandlers;
        const msg = )JS" + json(key).dump() + R"JS( + '\nfeedbeef\nhttps://kb.vorlu.test/\n' +
            JSON.stringify({ cmd: 'attack', args: {} });
        for (const name of ['fwchannel', 'fw', 'channel', 'ipc']) {
          try {
            const h = handlers && handlers[name];
            if (!h) { out.refused.push(name + ': absent'); continue; }
            await h.postMessage(msg);
            out.posted.push(name);
          } catch (e) { out.refused.push(name + ': ' + e); }
        }
        try {
          top.document.dispatchEvent(new CustomEvent('__fw:req',
              { detail: '1 ' + JSON.stringify({ cmd: 'attack', args: {} }), cancelable: true }));
          out.top = 'dispatched';
        } catch (e) { out.top = 'blocked'; }
        try { await parent.__FW__.core.invoke('attack', {}); out.parentApi = 'called'; }
        catch (e) { out.parentApi = 'blocked'; }
        parent.postMessage({ fwtest: out }, '*');
      })();
    )JS";
  };
  int code = run_app(channel_context({"echo", "attack"}), {.handler = test_handler(seen)}, [&](fw::AppHandle app) {
    std::string key = app.state_ptr()->channel_key;
    std::string frame_script = attack(key);
    server.page("/frame", "<!doctype html><script>" + frame_script + "</script>");
    ASSERT_TRUE(server.start()) << server.error();
    auto w = app.create_window(blank_window("main"));
    ASSERT_TRUE(w) << w.error();
    // srcdoc needs its quotes escaped.
    std::string escaped;
    for (char ch : frame_script) {
      if (ch == '"')
        escaped += "&quot;";
      else if (ch == '&')
        escaped += "&amp;";
      else
        escaped += ch;
    }
    struct Case {
      const char* name;
      std::string frame;
    } cases[] = {
        {"sandboxed srcdoc", "<iframe sandbox=\"allow-scripts\" srcdoc=\"<script>" + escaped + "</script>\"></iframe>"},
        {"https frame of another site", "<iframe src=\"https://other.test/frame\"></iframe>"},
    };
    for (auto& c : cases) {
      SCOPED_TRACE(c.name);
      std::string top = "<script>window.addEventListener('message', e => { if (e.data && e.data.fwtest) "
                        "window.__attack = e.data.fwtest; });</script>" + c.frame;
      ASSERT_TRUE(load_html(*w, page(top), kGrantedBase));
      auto report = poll_js(*w, "return window.__attack || null;", [](const json& v) { return !v.is_null(); });
      ASSERT_TRUE(report) << report.error();
      EXPECT_EQ((*report)["api"], "undefined");
      EXPECT_EQ((*report)["posted"], json::array()) << report->dump();
      EXPECT_EQ((*report)["top"], "blocked");
      EXPECT_EQ((*report)["parentApi"], "blocked");
      // The top document itself still reaches the native side.
      EXPECT_EQ(invoke_from_page(*w, "echo", {{"n", 2}}), (json{{"ok", {{"n", 2}}}}));
    }
    // Even the top document cannot post to the handler without the page API.
    auto direct = run_js(*w, "const h = window.webkit && window.webkit.messageHandlers;"
                             "return !!(h && h.fwchannel);");
    ASSERT_TRUE(direct) << direct.error();
    EXPECT_EQ(*direct, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(seen.saw("attack")) << "a frame of another origin sent a command";
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

// A call made by a script at document start, before or after the bridge is
// in place, is answered as any other.
TEST(Channel, CallAtDocumentStartIsAnswered) {
  Seen seen;
  int code = run_app(channel_context({"echo"}), {.handler = test_handler(seen)}, [&](fw::AppHandle app) {
    auto s = blank_window("main");
    s.init_scripts = {"window.__early = window.__FW__.core.invoke('echo', {early: location.href})"
                      ".then(v => ({ok: v}), e => ({err: String(e)}));"};
    auto w = app.create_window(s);
    ASSERT_TRUE(w) << w.error();
    ASSERT_TRUE(load_html(*w, page(), kGrantedBase));
    auto early = run_js(*w, "return await window.__early;");
    ASSERT_TRUE(early) << early.error();
    EXPECT_EQ(*early, (json{{"ok", {{"early", kGrantedBase}}}}));
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

// A reply that comes after its window has gone is dropped quietly.
TEST(Channel, ReplyAfterTheWindowClosedIsHarmless) {
  Seen seen;
  int code = run_app(channel_context({"later", "echo"}), {.handler = test_handler(seen)}, [&](fw::AppHandle app) {
    auto keep = app.create_window(blank_window("ok-keep"));
    ASSERT_TRUE(keep) << keep.error();
    ASSERT_TRUE(load_html(*keep, page(), kGrantedBase));
    auto w = app.create_window(blank_window("main"));
    ASSERT_TRUE(w) << w.error();
    ASSERT_TRUE(load_html(*w, page(), kGrantedBase));
    ASSERT_TRUE(run_js(*w, "window.__FW__.core.invoke('later', {}); return true;"));
    ASSERT_TRUE(wait_until([&] { return seen.saw("later"); }));
    ASSERT_TRUE(w->close());
    ASSERT_TRUE(wait_until([&] { return !w->is_alive(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The application and its other window go on.
    EXPECT_EQ(invoke_from_page(*keep, "echo", {{"still", true}}), (json{{"ok", {{"still", true}}}}));
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

// Nothing of the bridge is within reach of a page: not its key, not its
// functions, not its message handler.
TEST(Channel, BridgeIsOutOfReachOfPages) {
  Seen seen;
  int code = run_app(channel_context({"echo"}), {.handler = test_handler(seen)}, [&](fw::AppHandle app) {
    std::string key = app.state_ptr()->channel_key;
    ASSERT_EQ(key.size(), 64u);
    auto w = app.create_window(blank_window("main"));
    ASSERT_TRUE(w) << w.error();
    ASSERT_TRUE(load_html(*w, page("<p>a page of another site</p>"), kOtherBase));
    auto probe = run_js(*w,
                        "const seen = [];"
                        "for (const name of Object.getOwnPropertyNames(window)) {"
                        "  try { const v = window[name]; if (typeof v === 'string') seen.push(v); } catch (e) {}"
                        "}"
                        "seen.push(document.documentElement.outerHTML);"
                        "const h = window.webkit && window.webkit.messageHandlers;"
                        "return { strings: seen.join('\\n'), bridge: typeof window.__fwb,"
                        "         handler: !!(h && h.fwchannel) };");
    ASSERT_TRUE(probe) << probe.error();
    EXPECT_EQ((*probe)["strings"].get<std::string>().find(key), std::string::npos);
    EXPECT_EQ((*probe)["bridge"], "undefined");
    EXPECT_EQ((*probe)["handler"], false);
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}
