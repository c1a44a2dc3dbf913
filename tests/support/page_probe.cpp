// Probe pages: the page text with its small script library, and the server
// side that queues their reports and answers their release polls.
#include "tests/support/page_probe.hpp"

#include <deque>
#include <mutex>
#include <condition_variable>
#include <map>

namespace vorlu::test {
namespace {

constexpr const char* kHead = R"(<!doctype html><html><head><meta charset="utf-8"><title>)";

// Runs before the test's script; everything it needs is bounded except
// probe.go, which waits as long as the page lives (the test side is bounded).
constexpr const char* kLibrary = R"(</title></head><body><script>
(function () {
  'use strict';
  function text(e) {
    if (typeof e === 'string') return e;
    if (e && typeof e.message === 'string') return e.message;
    return String(e);
  }
  function sleep(ms) { return new Promise(function (ok) { setTimeout(ok, ms); }); }
  async function pageApi() {
    for (var i = 0; i < 100; i++) {
      var fw = window.__FW__;
      if (fw && fw.core && typeof fw.core.invoke === 'function') return fw;
      await sleep(50);
    }
    return null;
  }
  async function post(body) {
    for (var i = 0; i < 5; i++) {
      try {
        var r = await fetch('/__report', { method: 'POST', body: body, cache: 'no-store' });
        if (r.ok) return true;
      } catch (e) {}
      await sleep(200);
    }
    return false;
  }
  function report(x) {
    var body = x !== null && typeof x === 'object' && !Array.isArray(x) ? Object.assign({}, x) : { value: x };
    if (!('__href' in body)) body.__href = location.href;
    return post(JSON.stringify(body));
  }
  var probe = {
    invoke: function (cmd, args, ms) {
      return new Promise(function (resolve) {
        var done = false;
        function settle(v) { if (!done) { done = true; clearTimeout(timer); resolve(v); } }
        var timer = setTimeout(function () { settle({ ok: false, error: '(no answer)', pending: true }); }, ms || 10000);
        pageApi().then(function (fw) {
          if (!fw) { settle({ ok: false, error: '(no page API)', missing: true }); return; }
          try {
            fw.core.invoke(cmd, args === undefined ? {} : args).then(
              function (v) { settle({ ok: true, value: v === undefined ? null : v }); },
              function (e) { settle({ ok: false, error: text(e) }); });
          } catch (e) { settle({ ok: false, error: text(e), threw: true }); }
        });
      });
    },
    go: async function (name) {
      for (;;) {
        try {
          var r = await fetch('/__go?name=' + encodeURIComponent(name), { cache: 'no-store' });
          var j = await r.json();
          if (j && j.go) return j.payload === undefined ? null : j.payload;
        } catch (e) { await sleep(200); }
      }
    },
    obey: async function (name) {
      for (;;) {
        var step = await probe.go(name);
        if (step === null || typeof step !== 'object') continue;
        if (typeof step.navigate === 'string') { location.href = step.navigate; return; }
        var out = { who: name, id: step.id };
        try {
          if (Array.isArray(step.calls)) {
            out.results = [];
            for (var i = 0; i < step.calls.length; i++) {
              var c = step.calls[i];
              out.results.push(await probe.invoke(c.cmd, c.args, step.ms));
            }
          }
          if (typeof step.eval === 'string') {
            var v = await (0, eval)(step.eval);
            out.value = v === undefined ? null : v;
          }
        } catch (e) { out.probe_error = text(e); }
        await report(out);
      }
    },
    sleep: sleep
  };
  window.__probe = probe;
  (async function (report, probe) {
)";

constexpr const char* kObey = "await probe.obey(new URLSearchParams(location.search).get('w') || 'main');";

constexpr const char* kTail = R"(
  })(report, probe).catch(function (e) { return report({ probe_error: text(e) }); });
})();
</script></body></html>)";

}  // namespace

struct PageProbe::State {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<nlohmann::json> queue;
  std::vector<nlohmann::json> all;
  std::map<std::string, std::deque<nlohmann::json>> released;
  bool stopping = false;

  Response on_report(const Request& request) {
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) body = nlohmann::json{{"__unparsed", request.body}};
    body["__host"] = request.host;
    std::lock_guard lock(mu);
    queue.push_back(body);
    all.push_back(std::move(body));
    cv.notify_all();
    return Response::json(200, "{}");
  }

  Response on_go(const Request& request) {
    const std::string name = request.query_value("name").value_or("");
    std::unique_lock lock(mu);
    auto& waiting = released[name];
    // Short polls, so that stopping the server never waits on one.
    cv.wait_for(lock, std::chrono::seconds(2), [&] { return stopping || !waiting.empty(); });
    if (stopping || waiting.empty()) return Response::json(200, R"({"go":false})");
    nlohmann::json answer{{"go", true}, {"payload", std::move(waiting.front())}};
    waiting.pop_front();
    return Response::json(200, answer.dump());
  }
};

PageProbe::PageProbe(HttpsServer& server) : server_(server), state_(std::make_shared<State>()) { attach(server); }

PageProbe::~PageProbe() {
  std::lock_guard lock(state_->mu);
  state_->stopping = true;
  state_->cv.notify_all();
}

void PageProbe::attach(HttpsServer& server) {
  std::shared_ptr<State> state = state_;
  server.on("POST", "/__report", [state](const Request& r) { return state->on_report(r); });
  server.on("GET", "/__go", [state](const Request& r) { return state->on_go(r); });
}

const char* PageProbe::obey_script() { return kObey; }

std::string PageProbe::page_html(const std::string& script, const std::string& title) {
  return std::string(kHead) + title + kLibrary + script + kTail;
}

void PageProbe::serve(const std::string& path, const std::string& script, const std::string& title) {
  serve_on(server_, path, script, title);
}

void PageProbe::serve_on(HttpsServer& server, const std::string& path, const std::string& script,
                         const std::string& title) {
  server.page(path, page_html(script, title));
}

std::optional<nlohmann::json> PageProbe::wait_report(std::chrono::milliseconds timeout) {
  return wait_report_where([](const nlohmann::json&) { return true; }, timeout);
}

std::optional<nlohmann::json> PageProbe::wait_report_where(const std::function<bool(const nlohmann::json&)>& match,
                                                           std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(state_->mu);
  for (;;) {
    for (auto it = state_->queue.begin(); it != state_->queue.end(); ++it) {
      if (match(*it)) {
        nlohmann::json found = std::move(*it);
        state_->queue.erase(it);
        return found;
      }
    }
    if (state_->cv.wait_until(lock, deadline) == std::cv_status::timeout) {
      // One last look: a report may have come with the time-out.
      for (auto it = state_->queue.begin(); it != state_->queue.end(); ++it) {
        if (match(*it)) {
          nlohmann::json found = std::move(*it);
          state_->queue.erase(it);
          return found;
        }
      }
      return std::nullopt;
    }
  }
}

void PageProbe::release(const std::string& name, nlohmann::json payload) {
  std::lock_guard lock(state_->mu);
  state_->released[name].push_back(std::move(payload));
  state_->cv.notify_all();
}

std::optional<nlohmann::json> PageProbe::ask(const std::string& name, nlohmann::json step,
                                             std::chrono::milliseconds timeout) {
  const int id = next_id_++;
  step["id"] = id;
  release(name, std::move(step));
  return wait_report_where(
      [&](const nlohmann::json& r) { return r.value("who", "") == name && r.value("id", -1) == id; }, timeout);
}

std::optional<nlohmann::json> PageProbe::call(const std::string& name, const std::string& command,
                                              nlohmann::json args, std::chrono::milliseconds timeout) {
  auto r = calls(name, nlohmann::json::array({{{"cmd", command}, {"args", std::move(args)}}}), timeout);
  if (!r) return std::nullopt;
  return (*r)[0];
}

std::optional<nlohmann::json> PageProbe::calls(const std::string& name, nlohmann::json list,
                                               std::chrono::milliseconds timeout) {
  const std::size_t n = list.size();
  auto r = ask(name, {{"calls", std::move(list)}}, timeout);
  if (!r || !r->contains("results") || !(*r)["results"].is_array() || (*r)["results"].size() != n) return std::nullopt;
  return (*r)["results"];
}

std::optional<nlohmann::json> PageProbe::eval(const std::string& name, const std::string& expression,
                                              std::chrono::milliseconds timeout) {
  auto r = ask(name, {{"eval", expression}}, timeout);
  if (!r || r->contains("probe_error")) return std::nullopt;
  return r->value("value", nlohmann::json());
}

void PageProbe::navigate(const std::string& name, const std::string& url) { release(name, {{"navigate", url}}); }

std::vector<nlohmann::json> PageProbe::all_reports() const {
  std::lock_guard lock(state_->mu);
  return state_->all;
}

}  // namespace vorlu::test
