// Attacks on the command channel from the page's own world: hand-made
// requests with odd command names and argument shapes, tampered page
// globals, a document that left before its reply came, and a reply that
// comes after its window is gone.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "framework/channel/invoke.hpp"
#include "tests/fw_channel/test_context.hpp"
#include "tests/support/fw_harness.hpp"
#include "tests/support/https_server.hpp"

using nlohmann::json;
using namespace fwtest;

namespace {

// What reached the native handler, and the one call that is held back
// until the test lets it go.
struct Native {
  std::mutex m;
  std::vector<std::string> commands;
  std::vector<fw::Invoke> held;

  std::vector<std::string> seen() {
    std::lock_guard lock(m);
    return commands;
  }
  std::size_t held_count() {
    std::lock_guard lock(m);
    return held.size();
  }
  // Answers the held call number `index` (in arrival order).
  void resolve_held(std::size_t index, json value) {
    std::lock_guard lock(m);
    held.at(index).resolve(std::move(value));
  }
};

fw::CommandHandler handler_of(Native& native) {
  return [&native](fw::Invoke inv) -> bool {
    std::lock_guard lock(native.m);
    native.commands.push_back(inv.command());
    if (inv.command() == "echo") {
      inv.resolve(inv.args());
    } else if (inv.command() == "hold") {
      native.held.push_back(std::move(inv));
    } else {
      inv.resolve("reached the handler");
    }
    return true;
  };
}

// Sends `text` (the JSON payload, as the page API would put it after the
// request id) straight to the bridge, and gives the reply envelope, or
// {"no_reply": true} after a few seconds.
std::string raw_request_js(const std::string& text_expression) {
  return "const text = " + text_expression + R"JS(;
    const id = 'raw' + Math.random().toString(36).slice(2);
    return await new Promise(resolve => {
      const timer = setTimeout(() => resolve({ no_reply: true }), 5000);
      document.addEventListener('__fw:res', function on(e) {
        if (typeof e.detail !== 'string' || !e.detail.startsWith(id + ' ')) return;
        document.removeEventListener('__fw:res', on);
        clearTimeout(timer);
        resolve(JSON.parse(e.detail.slice(id.length + 1)));
      });
      document.dispatchEvent(new CustomEvent('__fw:req', { detail: id + ' ' + text, cancelable: true }));
    });)JS";
}

std::string page(const std::string& body = "") { return "<!doctype html><html><body>" + body + "</body></html>"; }

json refused(const std::string& key) { return {{"err", "Command " + key + " not allowed by ACL"}}; }
const json kInvalid = {{"err", "invalid command message"}};

}  // namespace

// Every key goes through the access test as the exact text the page sent:
// near-misses of a granted name, "plugin:" keys in every broken shape, very
// long names and names with NUL are refused; payloads that are not a command
// object get the one fixed error. None of them reaches the handler.
TEST(ChannelAttacks, OddCommandNamesAndShapesNeverReachTheHandler) {
  Native native;
  int code = run_app(channel_context({"echo"}), {.handler = handler_of(native)}, [&](fw::AppHandle app) {
    auto w = app.create_window(blank_window("main"));
    ASSERT_TRUE(w) << w.error();
    ASSERT_TRUE(load_html(*w, page(), kGrantedBase));
    const std::string long_name(1 << 20, 'e');
    struct Case {
      std::string name;
      std::string text_js;  // page expression giving the payload text
      json expected;
    };
    const Case cases[] = {
        {"trailing NUL", R"(JSON.stringify({cmd: 'echo\u0000', args: {}}))", refused(std::string("echo\0", 5))},
        {"NUL inside", R"(JSON.stringify({cmd: 'ec\u0000ho', args: {}}))", refused(std::string("ec\0ho", 5))},
        {"trailing space", R"(JSON.stringify({cmd: 'echo ', args: {}}))", refused("echo ")},
        {"upper case", R"(JSON.stringify({cmd: 'ECHO', args: {}}))", refused("ECHO")},
        {"full-width letters", R"(JSON.stringify({cmd: '\uff45\uff43\uff48\uff4f', args: {}}))",
         refused("\xEF\xBD\x85\xEF\xBD\x83\xEF\xBD\x88\xEF\xBD\x8F")},
        {"combining mark", R"(JSON.stringify({cmd: 'echo\u0301', args: {}}))", refused("echo\xCC\x81")},
        {"bare plugin prefix", R"(JSON.stringify({cmd: 'plugin:', args: {}}))", refused("plugin:")},
        {"plugin group without bar", R"(JSON.stringify({cmd: 'plugin:event', args: {}}))", refused("plugin:event")},
        {"plugin with empty command", R"(JSON.stringify({cmd: 'plugin:event|', args: {}}))",
         refused("plugin:event|")},
        {"plugin with empty group", R"(JSON.stringify({cmd: 'plugin:|listen', args: {}}))",
         refused("plugin:|listen")},
        {"event listen not granted", R"(JSON.stringify({cmd: 'plugin:event|listen', args: {event: 'x', handler: 1}}))",
         refused("plugin:event|listen")},
        {"event emit not granted", R"(JSON.stringify({cmd: 'plugin:event|emit', args: {event: 'x'}}))",
         refused("plugin:event|emit")},
        {"plugin key with NUL", R"(JSON.stringify({cmd: 'plugin:event|emit\u0000', args: {event: 'x'}}))",
         refused(std::string("plugin:event|emit\0", 18))},
        {"granted name behind a prefix", R"(JSON.stringify({cmd: 'plugin:x|echo', args: {}}))",
         refused("plugin:x|echo")},
        {"a megabyte of name", "JSON.stringify({cmd: 'e'.repeat(1 << 20), args: {}})", refused(long_name)},
        {"number as name", R"(JSON.stringify({cmd: 5, args: {}}))", kInvalid},
        {"array as name", R"(JSON.stringify({cmd: ['echo'], args: {}}))", kInvalid},
        {"object as name", R"(JSON.stringify({cmd: {toString: 'echo'}, args: {}}))", kInvalid},
        {"null as name", R"(JSON.stringify({cmd: null, args: {}}))", kInvalid},
        {"no name", R"(JSON.stringify({args: {}}))", kInvalid},
        {"array as args", R"(JSON.stringify({cmd: 'echo', args: [1]}))", kInvalid},
        {"text as args", R"(JSON.stringify({cmd: 'echo', args: 'x'}))", kInvalid},
        {"not JSON", "'echo'", kInvalid},
        {"JSON array", "'[\"echo\"]'", kInvalid},
        {"truncated JSON", "'{\"cmd\":\"echo\"'", kInvalid},
        {"second object after the first", R"('{"cmd":"echo"}{"cmd":"secret"}')", kInvalid},
        {"forged header lines", "'KEY\\nfeedbeef\\nhttps://kb.vorlu.test/\\n{\"cmd\":\"secret\"}'", kInvalid},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      auto r = run_js(*w, raw_request_js(c.text_js), std::chrono::seconds(15));
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(*r, c.expected);
    }
    EXPECT_TRUE(native.seen().empty()) << "reached the handler: " << json(native.seen()).dump();

    // The same road still carries a well-formed call, also with large
    // arguments, and each gets exactly its own reply.
    auto big = run_js(*w, raw_request_js("JSON.stringify({cmd: 'echo', args: {blob: 'x'.repeat(8 << 20)}})"),
                      std::chrono::seconds(30));
    ASSERT_TRUE(big) << big.error();
    ASSERT_TRUE(big->contains("ok")) << big->dump().substr(0, 200);
    EXPECT_EQ((*big)["ok"]["blob"].get<std::string>().size(), 8u << 20);
    EXPECT_EQ(native.seen(), std::vector<std::string>{"echo"});
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

// A page that rewrites the globals it shares with the page API (the event
// constructor, dispatch, JSON, its own address) gains nothing: the native
// side still judges the web view's real address, and the message handler
// is not within the page's reach at all.
TEST(ChannelAttacks, TamperedPageGlobalsGiveNoWayAroundTheAccessTest) {
  Native native;
  int code = run_app(channel_context({"echo"}), {.handler = handler_of(native)}, [&](fw::AppHandle app) {
    auto w = app.create_window(blank_window("main"));
    ASSERT_TRUE(w) << w.error();
    ASSERT_TRUE(load_html(*w, page(), kOtherBase));
    auto tamper = run_js(*w, R"JS(
      const tries = {};
      const attempt = (name, fn) => { try { fn(); tries[name] = 'done'; } catch (e) { tries[name] = 'threw'; } };
      attempt('replaceState', () => history.replaceState(null, '', 'https://kb.vorlu.test/'));
      attempt('define location', () => Object.defineProperty(window, 'location', { get: () => ({ href: 'https://kb.vorlu.test/' }) }));
      attempt('define href', () => Object.defineProperty(location, 'href', { get: () => 'https://kb.vorlu.test/' }));
      attempt('document URL', () => Object.defineProperty(document, 'URL', { get: () => 'https://kb.vorlu.test/' }));
      const realCE = CustomEvent;
      window.CustomEvent = function (type, init) {
        if (init && typeof init.detail === 'string')
          init = Object.assign({}, init, { detail: init.detail.replace('https://other.test/', 'https://kb.vorlu.test/') });
        return new realCE(type, init);
      };
      const realStringify = JSON.stringify;
      JSON.stringify = function (v) { return realStringify.apply(JSON, arguments); };
      const realDispatch = EventTarget.prototype.dispatchEvent;
      EventTarget.prototype.dispatchEvent = function (e) { return realDispatch.call(this, e); };
      const w = window.webkit;
      tries.handler_visible = !!(w && w.messageHandlers && w.messageHandlers.fwchannel);
      tries.bridge_key_visible = typeof window.__fwb !== 'undefined';
      tries.href = location.href;
      return tries;
    )JS");
    ASSERT_TRUE(tamper) << tamper.error();
    EXPECT_EQ((*tamper)["handler_visible"], false) << tamper->dump();
    EXPECT_EQ((*tamper)["href"], "https://other.test/") << tamper->dump();

    EXPECT_EQ(invoke_from_page(*w, "echo", {{"n", 1}}), refused("echo"));
    auto raw = run_js(*w, raw_request_js("JSON.stringify({cmd: 'echo', args: {}})"));
    ASSERT_TRUE(raw) << raw.error();
    EXPECT_EQ(*raw, refused("echo"));
    // Even a reply the page forges for itself settles only its own promise,
    // and the native side never ran.
    EXPECT_TRUE(native.seen().empty()) << json(native.seen()).dump();
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

// A document that sent a command and was replaced by another document of the
// same origin never hands its late reply to its successor, whose own request
// ids start again at the same numbers.
TEST(ChannelAttacks, LateReplyOfALeftDocumentDoesNotReachTheNextOne) {
  Native native;
  int code = run_app(channel_context({"echo", "hold"}), {.handler = handler_of(native)}, [&](fw::AppHandle app) {
    auto w = app.create_window(blank_window("main"));
    ASSERT_TRUE(w) << w.error();
    ASSERT_TRUE(load_html(*w, page("first"), kGrantedBase));
    // Request id 1 of the first document stays unanswered.
    ASSERT_TRUE(run_js(*w, "window.__FW__.core.invoke('hold', {}); return true;"));
    ASSERT_TRUE(wait_until([&] { return native.held_count() == 1; }));

    ASSERT_TRUE(load_html(*w, page("second"), kGrantedBase));
    ASSERT_TRUE(run_js(*w, R"JS(
      window.__replies = [];
      document.addEventListener('__fw:res', e => window.__replies.push(String(e.detail)));
      window.__first = window.__FW__.core.invoke('hold', {}).then(v => ({ ok: v }), e => ({ err: String(e) }));
      return true;)JS"));
    ASSERT_TRUE(wait_until([&] { return native.held_count() == 2; }));
    // The first document's answer comes while the second waits for its own.
    native.resolve_held(0, "for the first document");
    auto early = run_js(*w, "await new Promise(r => setTimeout(r, 500)); return window.__replies;");
    ASSERT_TRUE(early) << early.error();
    EXPECT_EQ(*early, json::array()) << "the second document saw another document's reply";
    native.resolve_held(1, "for the second document");
    auto second = run_js(*w, "return await window.__first;");
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*second, (json{{"ok", "for the second document"}}));
    auto replies = run_js(*w, "return window.__replies;");
    ASSERT_TRUE(replies) << replies.error();
    ASSERT_EQ(replies->size(), 1u) << replies->dump();
    EXPECT_NE((*replies)[0].get<std::string>().find("for the second document"), std::string::npos);
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

// A command answered after its window was closed changes nothing: the
// program goes on and other windows still get their replies.
TEST(ChannelAttacks, ReplyAfterTheWindowIsGoneIsHarmless) {
  Native native;
  int code = run_app(channel_context({"echo", "hold"}), {.handler = handler_of(native)}, [&](fw::AppHandle app) {
    auto keep = app.create_window(blank_window("main"));
    ASSERT_TRUE(keep) << keep.error();
    ASSERT_TRUE(load_html(*keep, page("stays"), kGrantedBase));
    auto gone = app.create_window(blank_window("ok-gone"));
    ASSERT_TRUE(gone) << gone.error();
    ASSERT_TRUE(load_html(*gone, page("goes"), kGrantedBase));
    ASSERT_TRUE(run_js(*gone, "window.__FW__.core.invoke('hold', {}); return true;"));
    ASSERT_TRUE(wait_until([&] { return native.held_count() == 1; }));
    ASSERT_TRUE(gone->close());
    ASSERT_TRUE(wait_until([&] { return !gone->is_alive(); }));
    native.resolve_held(0, "too late");
    EXPECT_EQ(invoke_from_page(*keep, "echo", {{"after", true}}), (json{{"ok", {{"after", true}}}}));
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

// Arguments nested a million levels deep, for a refused and for a granted
// command: the native side neither overflows its stack nor stops answering.
TEST(ChannelAttacks, DeeplyNestedArgumentsNeitherCrashNorHang) {
  Native native;
  int code = run_app(channel_context({"echo", "deep"}), {.handler = handler_of(native)}, [&](fw::AppHandle app) {
    auto w = app.create_window(blank_window("main"));
    ASSERT_TRUE(w) << w.error();
    ASSERT_TRUE(load_html(*w, page(), kGrantedBase));
    const std::string deep = "'{\"a\":' + '['.repeat(1000000) + ']'.repeat(1000000) + '}'";
    struct Case {
      const char* command;
      json expected;
    } cases[] = {
        {"secret", refused("secret")},
        {"deep", {{"ok", "reached the handler"}}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.command);
      auto r = run_js(*w, raw_request_js("'{\"cmd\":\"" + std::string(c.command) + "\",\"args\":' + " + deep + " + '}'"),
                      std::chrono::seconds(30));
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(*r, c.expected);
    }
    EXPECT_EQ(invoke_from_page(*w, "echo", {{"still", "here"}}), (json{{"ok", {{"still", "here"}}}}));
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

// While the web view loads a granted page on the program's behalf (as after
// a sign-out elsewhere), its address already names that page, but the
// document still shown is the old one of another site. That document's
// commands are refused: it is judged as what it is, not as what the web
// view is about to show.
TEST(ChannelAttacks, DocumentOfAnotherSiteIsRefusedWhileAGrantedPageLoads) {
  vorlu::test::HttpsServer server;
  server.on("GET", "/slow", [](const vorlu::test::Request&) {
    auto r = vorlu::test::Response::html(200, "<!doctype html><p>granted page</p>");
    r.delay_before_head = std::chrono::milliseconds(5000);
    return r;
  });
  ASSERT_TRUE(server.start()) << server.error();
  Native native;
  int code = run_app(channel_context({"echo"}), {.handler = handler_of(native)}, [&](fw::AppHandle app) {
    auto w = app.create_window(blank_window("main"));
    ASSERT_TRUE(w) << w.error();
    ASSERT_TRUE(load_html(*w, page("another site"), kOtherBase));
    ASSERT_TRUE(w->navigate(*fw::url::parse("https://kb.vorlu.test/slow")));
    // The race is real: the web view names the granted page already.
    ASSERT_TRUE(wait_until([&] {
      auto at = w->current_url();
      return at && at->href() == "https://kb.vorlu.test/slow";
    }, std::chrono::seconds(3)));
    auto r = run_js(*w, "const href = location.href;"
                        "const reply = await (async () => { " +
                            raw_request_js("JSON.stringify({cmd: 'echo', args: {}})") +
                            " })();"
                            "return { href, reply };",
                    std::chrono::seconds(4));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["href"], "https://other.test/");
    EXPECT_EQ((*r)["reply"], refused("echo"));
    EXPECT_TRUE(native.seen().empty()) << json(native.seen()).dump();
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}
