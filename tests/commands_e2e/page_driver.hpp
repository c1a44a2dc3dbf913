// Remote control of pages in the real shell: a page served by the test's
// HTTPS server asks the server for its next step (long poll on /next),
// runs it (a page command through the framework's page API, or a piece of
// script) and posts the outcome to /result. Each page names itself with the
// query key "w", so several windows are driven apart. Progress events are
// collected by the page from its first moment and handed over on request.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/https_server.hpp"

namespace vorlu::e2e {

struct StepResult {
  bool ok = false;
  nlohmann::json value;  // on success
  std::string error;     // on failure (the rejection text)
};

class PageDriver {
 public:
  // Serves the driver page at every path in `paths` on the server.
  explicit PageDriver(test::HttpsServer& server);
  ~PageDriver();
  void serve_page(const std::string& path);

  // Runs a page command in window page `who`; nullopt when the page did not
  // answer within the time limit.
  std::optional<StepResult> invoke(const std::string& who, const std::string& command,
                                   nlohmann::json args = nlohmann::json::object(),
                                   std::chrono::seconds limit = std::chrono::seconds(20));
  // Evaluates a script expression in the page (a promise is awaited).
  std::optional<StepResult> eval(const std::string& who, const std::string& expression,
                                 std::chrono::seconds limit = std::chrono::seconds(20));
  // Progress events the page has received so far (and forgets them).
  std::optional<StepResult> take_events(const std::string& who);

  // Whether page `who` has asked for a step at least once (it is loaded).
  bool wait_until_ready(const std::string& who, std::chrono::seconds limit);

  void shut_down();

 private:
  std::optional<StepResult> run(const std::string& who, nlohmann::json step, std::chrono::seconds limit);
  test::Response next(const test::Request& request);
  test::Response result(const test::Request& request);

  struct Page {
    std::deque<std::string> steps;
    std::deque<StepResult> results;
    bool seen = false;
  };
  test::HttpsServer& server_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, Page> pages_;
  bool stopping_ = false;
};

}  // namespace vorlu::e2e
