// The driver page and the server side of its long poll.
#include "page_driver.hpp"

namespace vorlu::e2e {
namespace {

// Lets a test thread run steps in browser pages and wait for their outcome. The page script loops:
// it fetches /next, runs the step it gets and posts the outcome to /result. On the server side,
// run() queues a step under the page's name and sleeps until result() stores an answer, while
// next() holds the page's request until a step is there. The queues, the seen flags and the stop
// flag are shared between the test and the server's handlers, guarded by one mutex, and each
// change wakes all waiters.
constexpr const char* kDriverPage = R"(<!doctype html><html><head><meta charset="utf-8"><title>e2e</title></head>
<body><p id="who"></p><script>
(async function () {
  var who = new URLSearchParams(location.search).get('w') || 'main';
  document.getElementById('who').textContent = who;
  var events = [];
  try {
    await window.__FW__.event.listen('vorlu://update-progress', function (e) {
      events.push({ payload: e.payload, text: JSON.stringify(e.payload) });
    });
  } catch (x) { events.push({ listenRefused: String(x) }); }
  for (;;) {
    var step;
    try {
      var r = await fetch('/next?w=' + encodeURIComponent(who), { cache: 'no-store' });
      step = await r.json();
    } catch (x) { await new Promise(function (ok) { setTimeout(ok, 200); }); continue; }
    if (step.op === 'idle') continue;
    var out;
    try {
      var value;
      if (step.op === 'invoke') value = await window.__FW__.core.invoke(step.cmd, step.args);
      else if (step.op === 'eval') value = await (0, eval)(step.code);
      else if (step.op === 'events') value = events.splice(0);
      out = { ok: true, value: value === undefined ? null : value };
    } catch (e) {
      out = { ok: false, error: typeof e === 'string' ? e : String(e && e.message || e) };
    }
    await fetch('/result?w=' + encodeURIComponent(who), { method: 'POST', body: JSON.stringify(out) });
  }
})();
</script></body></html>)";

// Falls back to "main" just as the page script does; the two defaults must stay the same.
std::string page_name(const test::Request& request) { return request.query_value("w").value_or("main"); }

}  // namespace

PageDriver::PageDriver(test::HttpsServer& server) : server_(server) {
  // The handlers capture this object, so the server must be stopped before the driver is
  // destroyed.
  server_.on("GET", "/next", [this](const test::Request& r) { return next(r); });
  server_.on("POST", "/result", [this](const test::Request& r) { return result(r); });
}

PageDriver::~PageDriver() { shut_down(); }

void PageDriver::serve_page(const std::string& path) { server_.page(path, kDriverPage); }

void PageDriver::shut_down() {
  std::lock_guard lock(mu_);
  stopping_ = true;
  cv_.notify_all();
}

test::Response PageDriver::next(const test::Request& request) {
  std::string who = page_name(request);
  std::unique_lock lock(mu_);
  // The reference outlasts the wait below, which releases the lock: a std::map keeps its elements
  // in place when others are added.
  Page& page = pages_[who];
  page.seen = true;
  cv_.notify_all();
  // Idle answers keep every poll short, so the server can always stop.
  cv_.wait_for(lock, std::chrono::seconds(2), [&] { return stopping_ || !page.steps.empty(); });
  // Stopping wins over steps still queued. The page answers idle by asking again at once.
  if (stopping_ || page.steps.empty()) return test::Response::json(200, R"({"op":"idle"})");
  std::string step = std::move(page.steps.front());
  page.steps.pop_front();
  return test::Response::json(200, step);
}

test::Response PageDriver::result(const test::Request& request) {
  std::string who = page_name(request);
  StepResult out;
  // Parses without exceptions: broken text gives a value that is not an object and ends as
  // "(unreadable result)".
  auto parsed = nlohmann::json::parse(request.body, nullptr, false);
  if (parsed.is_object() && parsed.value("ok", false)) {
    out.ok = true;
    out.value = parsed.contains("value") ? parsed["value"] : nlohmann::json();
  } else if (parsed.is_object()) {
    out.error = parsed.value("error", std::string("(no error text)"));
  } else {
    out.error = "(unreadable result)";
  }
  std::lock_guard lock(mu_);
  pages_[who].results.push_back(std::move(out));
  cv_.notify_all();
  return test::Response::text(200, "ok");
}

std::optional<StepResult> PageDriver::run(const std::string& who, nlohmann::json step, std::chrono::seconds limit) {
  std::unique_lock lock(mu_);
  Page& page = pages_[who];
  // Drops a late answer to an earlier step that timed out. Results carry no step number, so each
  // page takes one step at a time.
  page.results.clear();
  page.steps.push_back(step.dump());
  cv_.notify_all();
  // Gives nullopt on timeout and on shutdown, but a result that is already there is still
  // returned.
  if (!cv_.wait_for(lock, limit, [&] { return stopping_ || !page.results.empty(); }) || page.results.empty())
    return std::nullopt;
  StepResult out = std::move(page.results.front());
  page.results.pop_front();
  return out;
}

std::optional<StepResult> PageDriver::invoke(const std::string& who, const std::string& command, nlohmann::json args,
                                             std::chrono::seconds limit) {
  return run(who, {{"op", "invoke"}, {"cmd", command}, {"args", std::move(args)}}, limit);
}

std::optional<StepResult> PageDriver::eval(const std::string& who, const std::string& expression,
                                           std::chrono::seconds limit) {
  return run(who, {{"op", "eval"}, {"code", expression}}, limit);
}

std::optional<StepResult> PageDriver::take_events(const std::string& who) {
  return run(who, {{"op", "events"}}, std::chrono::seconds(20));
}

bool PageDriver::wait_until_ready(const std::string& who, std::chrono::seconds limit) {
  std::unique_lock lock(mu_);
  // The flag is never reset, so a page loaded later under a name already used counts as ready at
  // once.
  return cv_.wait_for(lock, limit, [&] { return pages_[who].seen; });
}

}  // namespace vorlu::e2e
