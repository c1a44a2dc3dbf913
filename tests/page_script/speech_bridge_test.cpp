// The speech bridge in a real web view, with a stand-in of the framework's
// page API (window.__FW__) defined by the test before the shell's script.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "src/scripts/init_script.hpp"
#include "tests/page_script/test_server.hpp"
#include "tests/page_script/web_page.hpp"

using nlohmann::json;
using vorlu::shell::main_window_init_script;
using vorlu::test::kStart;
using vorlu::test::page_server;
using vorlu::test::PageOptions;
using vorlu::test::WebPage;

namespace {

// Lies below the start's path so that the scope guard, which is part of the same init script,
// leaves the page alone. The test server has no page of its own for it and answers with the plain
// default.
constexpr const char* kPage = "https://kb.vorlu.test/app/kb/speech";

// mode: "yes" / "no" (tts_available answers), "reject", "throw", "slow"
// (answers true after 300 ms), "none" (no page API at all).
std::string page_api_stub(const std::string& mode) {
  // A call is recorded before the mode is looked at, so failed probes are counted too. "throw"
  // fails before there is a promise and "reject" fails through one, which are two separate paths
  // for the caller. Other commands resolve with null in all modes that have an API.
  return "window.__calls = [];"
         "(function (mode) {"
         "  if (mode === 'none') return;"
         "  window.__FW__ = { core: { invoke: function (cmd, args) {"
         "    window.__calls.push({ cmd: cmd, args: args });"
         "    if (cmd !== 'tts_available') return Promise.resolve(null);"
         "    if (mode === 'throw') throw new Error('boom');"
         "    if (mode === 'reject') return Promise.reject(new Error('denied'));"
         "    if (mode === 'slow') return new Promise(function (r) { setTimeout(function () { r(true); }, 300); });"
         "    return Promise.resolve(mode === 'yes');"
         "  } } };"
         "})(" + json(mode).dump() + ");";
}

// The stub goes into scripts_before because WebPage runs those ahead of the init script, so the
// page API exists when the bridge starts.
PageOptions options(const std::string& mode) {
  PageOptions o;
  o.scripts_before.push_back(page_api_stub(mode));
  o.init_script = main_window_init_script(kStart, "fa");
  return o;
}

// Posts the messages (JavaScript object expressions) to the page's own window,
// waits, and returns the calls the page API received.
json post_and_collect(WebPage& page, const std::vector<std::string>& messages, int wait_ms = 200) {
  // The stub looks up window.__calls at each call, so a new array here separates this round from
  // earlier ones. Messages arrive after the posting script has yielded, so the wait has to cover
  // their delivery, the probe and the calls that follow it.
  std::string body = "window.__calls = [];";
  for (const auto& m : messages) body += "window.postMessage(" + m + ", '*');";
  body += "await new Promise(r => setTimeout(r, " + std::to_string(wait_ms) + "));";
  body += "return JSON.stringify(window.__calls);";
  const std::string out = page.eval_async(body);
  // A script error or a time-out comes back as plain text that is not JSON. Parsing without
  // exceptions lets that text appear in the failure message.
  auto parsed = json::parse(out, nullptr, false);
  if (parsed.is_discarded()) ADD_FAILURE() << out;
  return parsed;
}

json calls_of(const json& calls, const std::string& cmd) {
  json out = json::array();
  for (const auto& c : calls) {
    if (c.at("cmd") == cmd) out.push_back(c.at("args"));
  }
  return out;
}

// Pongs that reach the page's window after one ping.
json pongs_after_ping(WebPage& page) {
  // The listener must be in place before the ping is sent, or a quick answer could be missed. It
  // also sees the page's own ping, which the type check drops. The full 300 ms are waited out
  // because some callers expect no pong at all.
  const std::string out = page.eval_async(
      "var pongs = [];"
      "addEventListener('message', function (e) {"
      "  if (e.data && e.data.type === 'vorlu.tts.pong') pongs.push(e.origin);"
      "});"
      "window.postMessage({type: 'vorlu.tts.ping'}, '*');"
      "await new Promise(r => setTimeout(r, 300));"
      "return JSON.stringify(pongs);");
  return json::parse(out, nullptr, false);
}

class SpeechBridge : public ::testing::Test {
 protected:
  // Makes sure the shared server is up before a test loads kPage.
  void SetUp() override { page_server(); }
};

}  // namespace

TEST_F(SpeechBridge, InstallsItsGlobals) {
  WebPage page(options("yes"));
  ASSERT_TRUE(page.load(kPage));
  EXPECT_EQ(page.eval("window.__VORLU_DESKTOP__ === true && window.__VORLU_DESKTOP_BRIDGE_INSTALLED__ === true"),
            "true");
}

TEST_F(SpeechBridge, TextIsCutToFourHundredCodeUnitsThenTrimmed) {
  // The cases share one document, so the first message runs the probe and the later ones build on
  // its answer.
  WebPage page(options("yes"));
  ASSERT_TRUE(page.load(kPage));
  struct Case {
    const char* name;
    std::string text_expr;   // JavaScript expression
    std::string spoken_expr; // expected text as a JavaScript expression; empty: nothing spoken
  };
  // Cutting comes first: 10 spaces and 395 x make 405 units, the cut to 400 leaves 390 x, and
  // trimming removes the spaces. Trimming first would have kept all 395. The emoji takes two
  // UTF-16 units, so 250 of them are 500 units and 200 whole ones remain.
  const Case cases[] = {
      {"short text trimmed", "'  hello world \\n'", "'hello world'"},
      {"long text cut", "'a'.repeat(500)", "'a'.repeat(400)"},
      {"400 spaces then words dropped", "' '.repeat(400) + 'words'", ""},
      {"spaces then text, cut before trimming", "' '.repeat(10) + 'x'.repeat(395)", "'x'.repeat(390)"},
      {"cut in UTF-16 code units", "'\\u{1F600}'.repeat(250)", "'\\u{1F600}'.repeat(200)"},
      {"blank text dropped", "' \\t '", ""},
      {"empty text dropped", "''", ""},
      {"text not a string", "42", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json calls = post_and_collect(page, {"{type: 'vorlu.tts.speak', text: " + c.text_expr + "}"});
    const json spoken = calls_of(calls, "tts_speak");
    if (c.spoken_expr.empty()) {
      EXPECT_TRUE(spoken.empty()) << spoken.dump();
    } else {
      ASSERT_EQ(spoken.size(), 1u) << calls.dump();
      // The page evaluates the expected expression itself, so repeats and escapes mean the same on
      // both sides.
      EXPECT_EQ(spoken[0].at("text"), json::parse(page.eval("JSON.stringify(" + c.spoken_expr + ")")));
    }
  }
}

TEST_F(SpeechBridge, MissingTextFieldSpeaksNothing) {
  WebPage page(options("yes"));
  ASSERT_TRUE(page.load(kPage));
  // Without the field the text is undefined, which must be dropped like other non-strings and not
  // be spoken as a word.
  const json calls = post_and_collect(page, {"{type: 'vorlu.tts.speak'}"});
  EXPECT_TRUE(calls_of(calls, "tts_speak").empty()) << calls.dump();
}

TEST_F(SpeechBridge, RateAndLanguageRules) {
  WebPage page(options("yes"));
  ASSERT_TRUE(page.load(kPage));
  struct Case {
    const char* fields;  // extra message fields
    double rate;
    std::string lang;
  };
  // A rate counts when it is a number above 0 and at most 2. Anything else falls back to 1.0 and
  // is not clamped, so 2.5 gives 1.0 and not 2.0, and the string '1.5' is not converted. A lang
  // that is a string is passed on even when empty; other kinds give fa-IR.
  const Case cases[] = {
      {"rate: 0", 1.0, "fa-IR"},
      {"rate: -1", 1.0, "fa-IR"},
      {"rate: 2", 2.0, "fa-IR"},
      {"rate: 2.5", 1.0, "fa-IR"},
      {"rate: NaN", 1.0, "fa-IR"},
      {"rate: '1.5'", 1.0, "fa-IR"},
      {"rate: 0.5", 0.5, "fa-IR"},
      {"rate: Infinity", 1.0, "fa-IR"},
      {"lang: 'en-US'", 1.0, "en-US"},
      {"lang: ''", 1.0, ""},
      {"lang: 7", 1.0, "fa-IR"},
      {"lang: null, rate: 1.25", 1.25, "fa-IR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    // The message is built as JavaScript source because NaN and Infinity cannot be written in
    // JSON.
    const json calls =
        post_and_collect(page, {std::string("{type: 'vorlu.tts.speak', text: 'salam', ") + c.fields + "}"});
    const json spoken = calls_of(calls, "tts_speak");
    ASSERT_EQ(spoken.size(), 1u) << calls.dump();
    EXPECT_EQ(spoken[0].at("text"), "salam");
    EXPECT_DOUBLE_EQ(spoken[0].at("rate").get<double>(), c.rate);
    EXPECT_EQ(spoken[0].at("lang"), c.lang);
  }
}

TEST_F(SpeechBridge, MessageOriginsTrustedAndRefused) {
  WebPage page(options("yes"));
  ASSERT_TRUE(page.load(kPage));
  struct Case {
    const char* origin;
    bool trusted;
  };
  const Case cases[] = {
      {"https://kb.vorlu.test", true},        {"https://deep.sub.vorlu.test", true},
      {"https://vorlu.test", true},           {"http://vorlu.test:8080", true},
      {"http://localhost:5173", true},        {"https://localhost", true},
      {"http://127.0.0.1:9000", true},        {"https://xvorlu.test", false},
      {"https://vorlu.test.other.test", false}, {"https://other.test", false},
      {"null", false},                        {"", false},
      {"vorlu.test", false},                  {"http://127.0.0.2", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin);
    // A hand-made event can carry any origin text, while postMessage would report the page's real
    // one.
    const std::string out = page.eval_async(
        "window.__calls = [];"
        "dispatchEvent(new MessageEvent('message', {data: {type: 'vorlu.tts.speak', text: 'hi'}, origin: " +
        json(c.origin).dump() +
        "}));"
        "await new Promise(r => setTimeout(r, 100));"
        "return JSON.stringify(window.__calls);");
    const json spoken = calls_of(json::parse(out), "tts_speak");
    EXPECT_EQ(spoken.size(), c.trusted ? 1u : 0u) << out;
  }
}

TEST_F(SpeechBridge, FramesOfOtherOriginsAreRefused) {
  WebPage page(options("yes"));
  ASSERT_TRUE(page.load(kPage));
  // Both frames send their own host name as soon as they load. After the first speak call the
  // script waits another 500 ms, so that a call from the other frame would have time to show up as
  // well.
  const std::string out = page.eval_async(
      "window.__calls = [];"
      "for (const src of ['https://other.test/frame/speak', 'https://www.vorlu.test/frame/speak']) {"
      "  const f = document.createElement('iframe'); f.src = src; document.body.appendChild(f);"
      "}"
      "for (let i = 0; i < 100 && window.__calls.filter(c => c.cmd === 'tts_speak').length < 1; i++)"
      "  await new Promise(r => setTimeout(r, 50));"
      "await new Promise(r => setTimeout(r, 500));"
      "return JSON.stringify(window.__calls);");
  const json spoken = calls_of(json::parse(out), "tts_speak");
  ASSERT_EQ(spoken.size(), 1u) << out;
  // The spoken text is the sender's host, so it tells which of the two frames was heard.
  EXPECT_EQ(spoken[0].at("text"), "www.vorlu.test");
}

TEST_F(SpeechBridge, PingIsAnsweredOnlyWhenSpeechIsAvailable) {
  struct Case {
    const char* mode;
    bool pong;
  };
  // A refused, failing or missing page API must look the same to the page as speech that is not
  // available: no pong and no error message.
  for (const Case c : {Case{"yes", true}, Case{"no", false}, Case{"reject", false}, Case{"throw", false},
                       Case{"none", false}}) {
    SCOPED_TRACE(c.mode);
    WebPage page(options(c.mode));
    ASSERT_TRUE(page.load(kPage));
    const json pongs = pongs_after_ping(page);
    if (c.pong) {
      // One entry means exactly one pong, and its origin is that of the page, where the bridge
      // runs.
      EXPECT_EQ(pongs, json::array({"https://kb.vorlu.test"}));
    } else {
      EXPECT_EQ(pongs, json::array());
    }
  }
}

TEST_F(SpeechBridge, PongGoesBackToThePingingFrame) {
  WebPage page(options("yes"));
  ASSERT_TRUE(page.load(kPage));
  // The frame is of another origin, so the page cannot look into it; the frame reports the pong in
  // a message of its own. An answer posted to the page's window instead of the sender would leave
  // got at false.
  const std::string out = page.eval_async(
      "let got = false;"
      "addEventListener('message', e => { if (e.data && e.data.type === 'test.frame-got-pong') got = true; });"
      "const f = document.createElement('iframe'); f.src = 'https://www.vorlu.test/frame/ping';"
      "document.body.appendChild(f);"
      "for (let i = 0; i < 100 && !got; i++) await new Promise(r => setTimeout(r, 50));"
      "return String(got);");
  EXPECT_EQ(out, "true");
}

TEST_F(SpeechBridge, StopIsIgnoredUntilAProbeSaidYes) {
  WebPage page(options("yes"));
  ASSERT_TRUE(page.load(kPage));
  // Unlike ping and speak, a stop does not start a probe, so not even tts_available may be called.
  json calls = post_and_collect(page, {"{type: 'vorlu.tts.stop'}"});
  EXPECT_EQ(calls, json::array()) << "no probe and no stop before speech is known to work";
  calls = post_and_collect(page, {"{type: 'vorlu.tts.ping'}"});
  EXPECT_EQ(calls_of(calls, "tts_available").size(), 1u);
  calls = post_and_collect(page, {"{type: 'vorlu.tts.stop'}"});
  // One stop call whose arguments are an empty object, not left out.
  EXPECT_EQ(calls_of(calls, "tts_stop"), json::array({json::object()}));
}

TEST_F(SpeechBridge, StopIsIgnoredWhenTheProbeSaidNo) {
  WebPage page(options("no"));
  ASSERT_TRUE(page.load(kPage));
  // Sent just to run the probe. The next round starts with an empty record, so an empty result
  // there rules out a second tts_available as well as stop and speak.
  post_and_collect(page, {"{type: 'vorlu.tts.ping'}"});
  const json calls = post_and_collect(page, {"{type: 'vorlu.tts.stop'}", "{type: 'vorlu.tts.speak', text: 'x'}"});
  EXPECT_EQ(calls, json::array()) << "the probe ran once and is not repeated";
}

TEST_F(SpeechBridge, ProbeRunsOncePerDocumentAndRequestsDuringItAreDropped) {
  WebPage page(options("slow"));
  ASSERT_TRUE(page.load(kPage));
  // The first message starts the probe, which takes 300 ms. The second arrives while it is pending
  // and is dropped, not queued; the first is spoken once the answer is yes. The 700 ms leave room
  // for all of that.
  const json calls = post_and_collect(
      page, {"{type: 'vorlu.tts.speak', text: 'first'}", "{type: 'vorlu.tts.speak', text: 'second'}"}, 700);
  EXPECT_EQ(calls_of(calls, "tts_available").size(), 1u) << calls.dump();
  const json spoken = calls_of(calls, "tts_speak");
  ASSERT_EQ(spoken.size(), 1u) << calls.dump();
  EXPECT_EQ(spoken[0].at("text"), "first");

  // A new document probes afresh.
  ASSERT_TRUE(page.load(kPage));
  const json again = post_and_collect(page, {"{type: 'vorlu.tts.speak', text: 'third'}"}, 700);
  EXPECT_EQ(calls_of(again, "tts_available").size(), 1u) << again.dump();
  EXPECT_EQ(calls_of(again, "tts_speak").size(), 1u) << again.dump();
}

TEST_F(SpeechBridge, OtherMessagesAreIgnored) {
  WebPage page(options("yes"));
  ASSERT_TRUE(page.load(kPage));
  // Near misses: a name without the dot, an unknown command, a bare string in place of an object,
  // an array that turns into the right name when compared loosely, and null, which has no type to
  // read.
  const json calls = post_and_collect(page, {"{type: 'vorlu.ttsx'}", "{type: 'vorlu.tts.unknown'}", "'vorlu.tts.ping'",
                                             "{type: ['vorlu.tts.ping']}", "null"});
  EXPECT_EQ(calls, json::array());
}
