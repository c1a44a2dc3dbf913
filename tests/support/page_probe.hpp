// Test pages that run a script inside the real program and post what they
// found back to the test's server:
//
//   vorlu::test::HttpsServer server;
//   vorlu::test::PageProbe probe(server);
//   probe.serve("/app/kb", R"(
//       report({ready: await probe.invoke('vorlu_app_ready'), at: location.href});
//       await probe.go('next');                  // waits until the test says so
//       location.href = 'https://other.test/elsewhere';
//   )");
//   ASSERT_TRUE(server.start());
//   ... start the program on https://kb.vorlu.test/app/kb ...
//   auto r = probe.wait_report(std::chrono::seconds(30));
//   ASSERT_TRUE(r); EXPECT_EQ((*r)["ready"]["value"], nullptr);
//   probe.release("next");
//
// The script is the body of an async function, with these in scope:
//   report(x)          POSTs JSON.stringify(x) to /__report (resolves when the
//                      server has it)
//   probe.invoke(cmd, args, ms)
//                      the page command through window.__FW__.core.invoke,
//                      settled as {ok:true, value} or {ok:false, error}
//                      (error is the rejection's text); {ok:false,
//                      error:"(no answer)", pending:true} after `ms`
//                      (default 10000) without a settlement
//   probe.go(name)     resolves once the test calls release(name) (long poll
//                      on /__go; each poll is short so the server can stop)
// An exception thrown by the script is reported as {"probe_error": text}.
// Every report also carries "__href" (the page's address) unless the script
// gave one. A report from a page of another host or port reaches the test as
// long as that server has the probe attached (attach()).
#pragma once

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
  // Lets pages waiting in probe.go(name) go on (now or whenever they ask).
  void release(const std::string& name);

  // Every report received so far, taken or not.
  std::vector<nlohmann::json> all_reports() const;

 private:
  // Shared with the server's handlers, so either may go first.
  struct State;
  HttpsServer& server_;
  std::shared_ptr<State> state_;
};

}  // namespace vorlu::test
