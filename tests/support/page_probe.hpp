// Test pages that run a script inside the real program and post what they
// found back to the test's server:
//
//   vorlu::test::HttpsServer server;
//   vorlu::test::PageProbe probe(server);
//   probe.serve("/app/kb", R"(
//       await report({ready: await probe.invoke('vorlu_app_ready'), at: location.href});
//       await probe.go('next');                  // waits until the test says so
//       location.href = 'https://other.test/elsewhere';
//   )");
//   ASSERT_TRUE(server.start());
//   ... start the program on https://kb.vorlu.test/app/kb ...
//   auto r = probe.wait_report(std::chrono::seconds(30));
//   ASSERT_TRUE(r); EXPECT_EQ((*r)["ready"]["value"], nullptr);
//   probe.release("next");
//
// Or a page that takes its steps from the test, named by its query key "w":
//
//   probe.serve("/app/kb", vorlu::test::PageProbe::obey_script());
//   ... start the program on https://kb.vorlu.test/app/kb?w=main ...
//   auto r = probe.call("main", "plugin:window|title");   // {ok, value} or {ok:false, error}
//   auto v = probe.eval("main", "location.host");
//   probe.navigate("main", "https://other.test/app/kb?w=main");
//
// The script is the body of an async function, with these in scope:
//   report(x)          POSTs JSON.stringify(x) to /__report (resolves when the
//                      server has it, or after a few failed tries)
//   probe.invoke(cmd, args, ms)
//                      the page command through window.__FW__.core.invoke,
//                      settled as {ok:true, value} or {ok:false, error}
//                      (error is the rejection's text); {ok:false,
//                      error:"(no answer)", pending:true} after `ms`
//                      (default 10000) without a settlement
//   probe.go(name)     resolves with the payload of one release(name, ...)
//                      by the test, each release letting one go(name) through
//                      (long poll on /__go; each poll is short so the server
//                      can stop)
//   probe.obey(name)   takes steps from go(name) for ever: {calls:[{cmd,args}]}
//                      reports {who, id, results:[...]}, {eval:"expr"} reports
//                      {who, id, value}, {navigate:url} leaves the page
// An exception thrown by the script is reported as {"probe_error": text}.
// Every report also carries "__href" (the page's address) unless the script
// gave one, and "__host" (the Host header it came with). A page of another
// server (plain HTTP, another port) reports here too once that server has
// the probe attached (attach()). Do not put "</script>" in a script.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/https_server.hpp"

namespace vorlu::test {

class PageProbe {
 public:
  // Attaches the report and release paths to `server`.
  explicit PageProbe(HttpsServer& server);
  ~PageProbe();  // lets every waiting page poll end at once
  PageProbe(const PageProbe&) = delete;
  PageProbe& operator=(const PageProbe&) = delete;

  // Another server (plain HTTP, another port) whose pages report here too.
  void attach(HttpsServer& server);

  // Serves at `path` (GET, any host) a page running `script`.
  void serve(const std::string& path, const std::string& script, const std::string& title = "probe");
  void serve_on(HttpsServer& server, const std::string& path, const std::string& script,
                const std::string& title = "probe");
  // The page's whole text, for a server or handler of the test's own.
  static std::string page_html(const std::string& script, const std::string& title = "probe");

  // The oldest report not yet taken, waiting up to `timeout` for one.
  std::optional<nlohmann::json> wait_report(std::chrono::milliseconds timeout);
  // The oldest report not yet taken that matches (others stay queued).
  std::optional<nlohmann::json> wait_report_where(const std::function<bool(const nlohmann::json&)>& match,
                                                  std::chrono::milliseconds timeout);
  // Lets one probe.go(name) of a page go on, with `payload` as its value.
  void release(const std::string& name, nlohmann::json payload = nullptr);

  // Steps for a page running obey_script(), each waiting up to `timeout`
  // for the page's report; nullopt when none came.
  static const char* obey_script();
  // The report of one step (`id` is filled in here).
  std::optional<nlohmann::json> ask(const std::string& name, nlohmann::json step,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // One command: {"ok":true,"value":...} or {"ok":false,"error":"..."}.
  std::optional<nlohmann::json> call(const std::string& name, const std::string& command,
                                     nlohmann::json args = nlohmann::json::object(),
                                     std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Several commands in order, one result each: `list` is [{cmd, args}, ...].
  std::optional<nlohmann::json> calls(const std::string& name, nlohmann::json list,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // A script expression's value (a promise is awaited); nullopt when it threw.
  std::optional<nlohmann::json> eval(const std::string& name, const std::string& expression,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Sends the page to `url` (no report: watch for the next page instead).
  void navigate(const std::string& name, const std::string& url);

  // Every report received so far, taken or not.
  std::vector<nlohmann::json> all_reports() const;

 private:
  // Shared with the server's handlers, so either may go first.
  struct State;
  HttpsServer& server_;
  std::shared_ptr<State> state_;
  std::atomic<int> next_id_{1};
};

}  // namespace vorlu::test
