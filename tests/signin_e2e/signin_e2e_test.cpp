// The sign-in glue end to end: the built vorlu-kb under a virtual display,
// its page served by a local HTTPS stand-in of the platform, the real keyring.
// The page drives the sign-in commands and reports each answer to the stand-in
// (POST /report?step=...); a second process signs out everywhere while the
// shell runs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "shared-signin/src/record.hpp"
#include "shared-signin/src/secret_store.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/process_run.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using vorlu::test::ChildProcess;
using vorlu::test::HttpsServer;
using vorlu::test::Request;
using vorlu::test::Response;

// The address that the forget-here command returns to. It lacks the from=arg of kStart, so the two
// can be told apart in a reported href.
constexpr const char* kPanel = "https://kb.vorlu.test/app/kb?standalone=1&sv=1.1.0.11";
// Started on an address of its own, so that a sign-out elsewhere can be told
// from the forget-here command's return to the panel address.
constexpr const char* kStart = "https://kb.vorlu.test/app/kb?standalone=1&sv=1.1.0.11&from=arg";
// Compared as a whole, newline included, both where the line must appear and where it must not.
constexpr const char* kWatcherLine =
    "[vorlu-signin] signed out elsewhere: clearing this app's cookies and showing the sign-in wall\n";

// Helpers every scenario page has: invoke that never throws, and report.
constexpr const char* kPagePrelude = R"JS(
const inv = (cmd, args) => window.__FW__.core.invoke(cmd, args).then(v => ({ok: v}), e => ({err: String(e)}));
const report = (step, value) => fetch('/report?step=' + step, {method: 'POST', body: JSON.stringify(value)});
const seen = () => ({href: location.href, cookie: document.cookie, stored: localStorage.getItem('k')});
const arm = () => { document.cookie = 'sid=1; Secure; Max-Age=3600; Path=/'; localStorage.setItem('k', 'v'); };
)JS";

// Wraps the scenario in an async function, so its body can use await. Anything it throws is sent
// as the step "crash", which keeps a script error from showing up only as a timeout. The body is
// pasted in unescaped and must not contain a closing script tag.
std::string page(const std::string& body) {
  return "<!doctype html><meta charset=utf-8><title>kb</title><script>" + std::string(kPagePrelude) +
         "(async () => {" + body + "})().catch(e => report('crash', String(e)));</script>";
}

bool isolated() { return std::getenv("VORLU_ISOLATED_INSIDE") != nullptr; }

// Needs VORLU_BUILD_DIR to be set, so SetUp calls it only after the isolated check.
std::string program() { return std::string(std::getenv("VORLU_BUILD_DIR")) + "/vorlu-kb"; }

bool has_record() {
  auto r = vorlu::signin::read_shared_record(vorlu::signin::keyring_ids());
  return r && r->has_value();
}

// Polls the requests that the server has kept and returns the first report for the step, also when
// a page has sent several. The loop tests its deadline at the end, so a timeout of 0 ms still
// looks once; the crash check relies on that.
json report_of(const HttpsServer& server, const char* step, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    for (const auto& r : server.requests_to("/report")) {
      // With exceptions turned off, a body that is not JSON gives a discarded value. That is not
      // null, so it is not mistaken for a missing report.
      if (r.query_value("step") == step) return json::parse(r.body, nullptr, false);
    }
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return json();  // null: no such report
}

class SigninE2e : public ::testing::Test {
 protected:
  // Registers the shared routes but does not start the server; each test adds its own routes first
  // and then starts it.
  void SetUp() override {
    if (!isolated()) GTEST_SKIP() << "needs the isolated test world";
    if (!std::filesystem::exists(program())) GTEST_SKIP() << "vorlu-kb is not built";
    ASSERT_TRUE(vorlu::signin::keyring_delete(vorlu::signin::keyring_ids()));
    server.on("POST", "/report", [](const Request&) { return Response::text(204, ""); });
    server.on("POST", "/api/auth/logout", [](const Request&) { return Response::json(200, "{}"); });
    // Answers the request that a web view may make by itself for a page icon.
    server.page("/favicon.ico", "");
  }
  // Serves the n-th load of /app/kb with pages[n] (the last one again after that).
  void serve_pages(std::vector<std::string> pages) {
    server.on("GET", "/app/kb", [this, pages = std::move(pages)](const Request&) {
      std::lock_guard lock(mu);
      // With two pages, loads 0, 1 and 2 give pages 0, 1 and 1. The list must not be empty, as
      // size() - 1 would wrap around and the index would be out of range.
      const std::size_t n = std::min(loads++, pages.size() - 1);
      Response r = Response::html(200, pages[n]);
      // Keeps the web view from reusing a cached page. A load served from the cache would not
      // reach this handler, and the scenario would not move on to its next page.
      r.headers.emplace_back("Cache-Control", "no-store");
      return r;
    });
  }
  // Guards loads, which the page handler changes.
  std::mutex mu;
  std::size_t loads = 0;
  // Declared last and so destroyed first: the page handler reaches mu and loads through this, and
  // they must outlive the server.
  HttpsServer server;
};

// Runs in three phases, one for each page load: the commands from the main window, the state after
// forget-here, and the state after another process has signed out. Each page reports what it
// finds, and the test waits for that report before it starts the next step.
TEST_F(SigninE2e, CommandsFromTheMainWindowAndASignOutElsewhere) {
  // The answer to a shared page ticket. Its user and refresh token are what the shell stores, so
  // the state command turns to signed in after the share.
  server.on("POST", "/api/sso/client-session", [](const Request&) {
    return Response::json(200, R"({"user":{"id":"e2e_user"},"token":"acc","refreshToken":"e2e-refresh-token-0001"})");
  });
  // Refuses one token by name, so that a mint turned down by the platform can be told from the
  // blank one, which must not get this far.
  server.on("POST", "/api/sso/ticket", [](const Request& r) {
    if (r.header("authorization") == "Bearer refused-token") return Response::json(401, "{}");
    return Response::json(200, R"({"ticket":"minted-ticket-0000001"})");
  });
  // The first page awaits its report before it calls forget-here, because that command leaves the
  // page and could cut the request off. The call itself is not awaited, as the page may be gone
  // before an answer comes. The second page reads its state before it arms again: the report shows
  // what forget-here left, and the new cookie and stored value give the later sign-out something
  // to clear.
  serve_pages({
      page(R"JS(
        const r = {};
        r.state0 = await inv('vorlu_signin_state');
        r.blank = await inv('vorlu_signin_mint', {access: '   '});
        r.share = await inv('vorlu_signin_share', {ticket: 'page-ticket-0000001'});
        r.state1 = await inv('vorlu_signin_state');
        r.refused = await inv('vorlu_signin_mint', {access: 'refused-token'});
        r.state2 = await inv('vorlu_signin_state');
        r.missing = await inv('vorlu_signin_mint', {});
        r.forget = await inv('vorlu_signin_forget');
        r.state3 = await inv('vorlu_signin_state');
        arm();
        r.armed = seen();
        await report('first', r);
        inv('vorlu_signin_forget_here');
      )JS"),
      page(R"JS(
        const s = seen();
        arm();
        await report('after-forget-here', s);
      )JS"),
      page(R"JS(
        await report('after-signout-elsewhere', seen());
      )JS"),
  });
  ASSERT_TRUE(server.start()) << server.error();

  ChildProcess shell({program(), kStart}, {});
  ASSERT_TRUE(shell.started()) << shell.err();
  // The long limit covers the start of the program and its web view as well as the commands.
  json first = report_of(server, "first", 40s);
  ASSERT_FALSE(first.is_null()) << shell.err();
  EXPECT_EQ(first["state0"], json::parse(R"({"ok":{"signed_in":false}})"));
  EXPECT_EQ(first["blank"], json::parse(R"({"err":"bad-token"})"));
  EXPECT_EQ(first["share"], json::parse(R"({"ok":true})"));
  EXPECT_EQ(first["state1"], json::parse(R"({"ok":{"signed_in":true}})"));
  EXPECT_EQ(first["refused"], json::parse(R"({"err":"refused"})"));
  EXPECT_EQ(first["state2"], json::parse(R"({"ok":{"signed_in":true}})")) << "a refused mint dropped the record";
  ASSERT_TRUE(first["missing"].contains("err"));
  // "no" is the answer for a window that is not the app's own page. A missing argument must give
  // some other error, whose text is left open here.
  EXPECT_NE(first["missing"]["err"], "no");
  EXPECT_EQ(first["forget"], json::parse(R"({"ok":true})"));
  EXPECT_EQ(first["state3"], json::parse(R"({"ok":{"signed_in":false}})"));
  // Proves that the cookie and the stored value were really set; otherwise the empty values after
  // the clearing would show nothing.
  EXPECT_EQ(first["armed"]["cookie"], "sid=1");
  EXPECT_EQ(first["armed"]["stored"], "v");

  // The blank token sent nothing; the refused one did, once.
  EXPECT_EQ(server.requests_to("/api/sso/ticket").size(), 1u);
  auto session = server.wait_for_request("/api/sso/client-session", 1s);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->body, R"({"ticket":"page-ticket-0000001"})");
  // This logout belongs to the forget command, which still had the shared record. The refused mint
  // must not have caused one.
  EXPECT_EQ(server.requests_to("/api/auth/logout").size(), 1u);

  // Forget here: data gone, back on the panel address.
  json second = report_of(server, "after-forget-here", 20s);
  ASSERT_FALSE(second.is_null()) << shell.err();
  // The shell was started on kStart, so this address shows that forget-here went to the panel and
  // did not just reload.
  EXPECT_EQ(second["href"], kPanel);
  EXPECT_EQ(second["cookie"], "");
  EXPECT_TRUE(second["stored"].is_null());
  EXPECT_TRUE(shell.wait_for_err("[vorlu-signin] forget: this app clears its cookies now\n", 2s)) << shell.err();
  // Its own sign-out is not taken for one made elsewhere once the command has
  // taken the new stamp as seen (the log line follows that exchange); a watcher
  // pass that falls between the stamp's writing and the exchange may act on it
  // and would log before that line.
  std::this_thread::sleep_for(2s);
  {
    const std::string err = shell.err();
    const auto seen = err.find("[vorlu-signin] forget: this app clears its cookies now\n");
    ASSERT_NE(seen, std::string::npos);
    EXPECT_EQ(err.find(kWatcherLine, seen), std::string::npos) << err;
  }

  // Another process signs out everywhere while the shell runs.
  auto signout = vorlu::test::run_process({program(), "--vorlu-signout"}, {}, 20s);
  EXPECT_EQ(signout.exit_code, 0) << signout.err;
  EXPECT_EQ(signout.out, "shared sign-in: signed out (no record)\n");
  const auto signed_out_at = std::chrono::steady_clock::now();
  // The watcher passes every 1.5 s, so 2 s leaves room for one full interval and the log line.
  EXPECT_TRUE(shell.wait_for_err(kWatcherLine, 2s)) << shell.err();
  EXPECT_LE(std::chrono::steady_clock::now() - signed_out_at, 2s);
  json third = report_of(server, "after-signout-elsewhere", 10s);
  ASSERT_FALSE(third.is_null()) << shell.err();
  // The page was on the panel address before this, so kStart can only come from the reaction to
  // the sign-out elsewhere.
  EXPECT_EQ(third["href"], kStart);
  EXPECT_EQ(third["cookie"], "");
  EXPECT_TRUE(third["stored"].is_null());

  // The shell is stopped before the log is searched, so the checks cover what it wrote up to its
  // end.
  auto ended = shell.stop(5s);
  // Tokens never reach the logs.
  EXPECT_EQ(ended.err.find("e2e-refresh-token"), std::string::npos);
  EXPECT_EQ(ended.err.find("page-ticket"), std::string::npos);
  EXPECT_EQ(ended.err.find("refused-token"), std::string::npos);
  EXPECT_TRUE(report_of(server, "crash", 0ms).is_null()) << report_of(server, "crash", 0ms).dump();
}

// Starts with a record in the keyring, so that "signed out" answers and an untouched record can
// both be shown. Switched off, the commands give plain negative answers and send nothing, while
// forget-here still clears the app's own data.
TEST_F(SigninE2e, SwitchedOffTheCommandsAnswerWithoutTouchingTheSignIn) {
  auto record = vorlu::signin::SharedRecord::create("off_user", "off-refresh-token-00001");
  ASSERT_TRUE(record);
  ASSERT_TRUE(vorlu::signin::keyring_set(vorlu::signin::keyring_ids(), record->to_json()));
  // The missing ticket is tried as well, since the argument check must answer with an error even
  // when the feature is off. As before, the report is awaited ahead of forget-here.
  serve_pages({
      page(R"JS(
        const r = {};
        r.state = await inv('vorlu_signin_state');
        r.mint = await inv('vorlu_signin_mint', {access: 'tok'});
        r.share = await inv('vorlu_signin_share', {ticket: 'tk'});
        r.missing = await inv('vorlu_signin_share', {});
        r.forget = await inv('vorlu_signin_forget');
        arm();
        await report('off', r);
        inv('vorlu_signin_forget_here');
      )JS"),
      page(R"JS(
        await report('off-after-forget-here', seen());
      )JS"),
  });
  ASSERT_TRUE(server.start()) << server.error();
  ChildProcess shell({program(), kStart}, {{"VORLU_SHARED_SIGNIN", "0"}});
  json off = report_of(server, "off", 40s);
  ASSERT_FALSE(off.is_null()) << shell.err();
  // False although a record is stored: when switched off, the shell does not tell the page about
  // it.
  EXPECT_EQ(off["state"], json::parse(R"({"ok":{"signed_in":false}})"));
  EXPECT_EQ(off["mint"], json::parse(R"({"ok":false})"));
  EXPECT_EQ(off["share"], json::parse(R"({"ok":false})"));
  EXPECT_TRUE(off["missing"].contains("err")) << "the argument error comes first";
  EXPECT_EQ(off["forget"], json::parse(R"({"ok":false})"));
  json after = report_of(server, "off-after-forget-here", 20s);
  ASSERT_FALSE(after.is_null()) << shell.err();
  // Clearing the app's own cookies and storage does not depend on the switch, so this part matches
  // the result with the feature on.
  EXPECT_EQ(after["href"], kPanel);
  EXPECT_EQ(after["cookie"], "");
  EXPECT_TRUE(after["stored"].is_null());
  auto ended = shell.stop(5s);
  EXPECT_NE(ended.err.find("[vorlu-signin] start: off\n"), std::string::npos) << ended.err;
  EXPECT_NE(ended.err.find("[vorlu-signin] forget: this app clears its cookies now\n"), std::string::npos);
  // Neither outcome of a record lookup may be logged: forget has to stop before it looks.
  EXPECT_EQ(ended.err.find("[vorlu-signin] forget: record"), std::string::npos);
  EXPECT_EQ(ended.err.find("[vorlu-signin] forget: no record"), std::string::npos);
  EXPECT_TRUE(server.requests_to("/api/auth/logout").empty());
  EXPECT_TRUE(server.requests_to("/api/sso/ticket").empty());
  // The record placed at the start must survive all the commands, forget included.
  EXPECT_TRUE(has_record());
}

// The main page opens a second window, which then calls the same commands. Four of them must
// answer "no" there, though the page comes from the same host.
TEST_F(SigninE2e, AnotherWindowIsNotTheOwnPage) {
  const std::string main_page = page(R"JS(
    await report('main', await inv('vorlu_open_window',
        {url: 'https://kb.vorlu.test/app/kb?w=private', label: 'private-x'}));
  )JS");
  const std::string private_page = page(R"JS(
    const r = {};
    r.state = await inv('vorlu_signin_state');
    r.mint = await inv('vorlu_signin_mint', {access: 'tok'});
    r.share = await inv('vorlu_signin_share', {ticket: 'tk'});
    r.forget_here = await inv('vorlu_signin_forget_here');
    r.forget = await inv('vorlu_signin_forget');
    await report('private', r);
  )JS");
  // Chooses by the query and not by a load count, since both windows load /app/kb. The pages are
  // captured by value, so the handler has its own copies.
  server.on("GET", "/app/kb", [main_page, private_page](const Request& r) {
    return Response::html(200, r.query_value("w") == "private" ? private_page : main_page);
  });
  ASSERT_TRUE(server.start()) << server.error();
  ChildProcess shell({program(), kStart}, {});
  json opened = report_of(server, "main", 40s);
  ASSERT_FALSE(opened.is_null()) << shell.err();
  // Rules out a failed window opening first, which would otherwise show up only as a missing
  // report from the second window.
  ASSERT_FALSE(opened.contains("err")) << opened.dump();
  json r = report_of(server, "private", 20s);
  ASSERT_FALSE(r.is_null()) << shell.err();
  EXPECT_EQ(r["state"], json::parse(R"({"err":"no"})"));
  EXPECT_EQ(r["mint"], json::parse(R"({"err":"no"})"));
  EXPECT_EQ(r["share"], json::parse(R"({"err":"no"})"));
  EXPECT_EQ(r["forget_here"], json::parse(R"({"err":"no"})"));
  // Forget makes no own-page check: it runs (nothing stored here).
  EXPECT_EQ(r["forget"], json::parse(R"({"ok":false})"));
  auto ended = shell.stop(5s);
  EXPECT_NE(ended.err.find("[vorlu-signin] forget: no record\n"), std::string::npos) << ended.err;
  EXPECT_EQ(ended.err.find("mint:"), std::string::npos);
  // The refusal of forget-here has to come before any clearing, as the main window shares the
  // app's data.
  EXPECT_EQ(ended.err.find("clears its cookies"), std::string::npos);
  EXPECT_TRUE(server.requests_to("/api/sso/ticket").empty());
}

// Follows the whole start-up chain: the stored token is refreshed, the new access token buys a
// ticket, the session address takes the ticket and redirects, and the page lands on the address
// the shell was started with.
TEST_F(SigninE2e, StoredSignInOpensTheHandoffAddress) {
  auto record = vorlu::signin::SharedRecord::create("hand_user", "hand-refresh-token-0001");
  ASSERT_TRUE(record);
  ASSERT_TRUE(vorlu::signin::keyring_set(vorlu::signin::keyring_ids(), record->to_json()));
  // Returns a new refresh token ending in 0002 in place of the stored 0001, so the last check can
  // tell whether the shell saved it.
  server.on("POST", "/api/auth/refresh", [](const Request&) {
    return Response::json(200, R"({"token":"acc-2","refreshToken":"hand-refresh-token-0002"})");
  });
  server.on("POST", "/api/sso/ticket", [](const Request&) { return Response::json(200, R"({"ticket":"hand-off-ticket-001"})"); });
  // Stands in for the session step by redirecting to next. If next were missing it would go to
  // "/", and the landing check would fail.
  server.on("GET", "/api/sso/session", [](const Request& r) {
    return Response::redirect(302, r.query_value("next").value_or("/"));
  });
  serve_pages({page("await report('landed', seen());")});
  ASSERT_TRUE(server.start()) << server.error();
  ChildProcess shell({program(), kStart}, {});
  auto session = server.wait_for_request("/api/sso/session", 40s);
  ASSERT_TRUE(session) << shell.err();
  EXPECT_EQ(session->query_value("ticket"), "hand-off-ticket-001");
  // next holds the path and query without the host. It contains & itself and must therefore arrive
  // encoded: a bare & would end the value after standalone=1.
  EXPECT_EQ(session->query_value("next"), "/app/kb?standalone=1&sv=1.1.0.11&from=arg");
  json landed = report_of(server, "landed", 20s);
  ASSERT_FALSE(landed.is_null()) << shell.err();
  EXPECT_EQ(landed["href"], kStart);
  auto ended = shell.stop(5s);
  EXPECT_NE(ended.err.find("[vorlu-signin] start: shared session \u2192 ticket hand-off\n"), std::string::npos)
      << ended.err;
  EXPECT_EQ(ended.err.find("hand-off-ticket"), std::string::npos) << "the ticket reached the log";
  auto stored = vorlu::signin::read_shared_record(vorlu::signin::keyring_ids());
  ASSERT_TRUE(stored && stored->has_value());
  // The refreshed token has to replace the old one in the keyring, or the next start would present
  // a token that has already been exchanged.
  EXPECT_EQ((*stored)->refresh_token(), "hand-refresh-token-0002");
}

}  // namespace
