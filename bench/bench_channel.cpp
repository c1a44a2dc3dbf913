// Round trip of a trivial page command through the framework's channel
// (page API, bridge world, access test, routing, reply) beside the same
// number of bare script-message-with-reply round trips of the web engine in
// the same run, in alternating blocks. A round trip is the time between two
// consecutive arrivals on the native side while the page awaits each reply
// before it sends the next. Run under a display:
//   tests/support/run-isolated.sh --display -- build-tests/bench/bench_channel
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/app/app.hpp"
#include "framework/channel/invoke.hpp"
#include "framework/url/url_pattern.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTotal = 10000;
// Each block awaits 10000 / 10 = 1000 calls. Trips are gaps between arrivals, so a block adds 999
// of them and each road ends with 9990, not 10000.
constexpr int kBlocks = 10;
constexpr const char* kBase = "https://bench.fw.test/";

// Arrival times of one road. The message handler adds to it with mark while the driver thread
// empties it with take, so both go through the mutex.
struct Arrivals {
  std::mutex m;
  std::vector<Clock::time_point> times;
  void mark() {
    // The clock is read before the lock is requested, so that waiting for the mutex does not shift
    // the time recorded.
    auto now = Clock::now();
    std::lock_guard lock(m);
    times.push_back(now);
  }
  std::vector<Clock::time_point> take() {
    std::lock_guard lock(m);
    // Leaves an empty vector behind. If old entries stayed, the pause between two blocks of the
    // same road would be counted as one very long trip.
    return std::exchange(times, {});
  }
};

Arrivals g_framework, g_raw;

// Native end of the raw road. It answers at once with a JSON text, which the page's loop parses,
// and returns TRUE to tell WebKit that the reply has been dealt with.
gboolean on_raw(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  g_raw.mark();
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "{\"ok\":null}");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

// Builds a context that lets one command through for one origin and one window. Three values here
// must match the rest of the file: the host must be that of kBase, the label must be the one given
// to the window in setup, and the command must be the name the invoke handler compares with.
// Otherwise the access test would refuse the benchmark's calls.
fw::AppContext bench_context() {
  fw::AppContext ctx;
  ctx.global_api_scripts = std::vector<std::string_view>{fw::page_api_script()};
  fw::url::UrlPatternInit init;
  init.protocol = "https";
  init.hostname = "bench.fw.test";
  init.port = "";
  init.pathname = "*";
  init.search = "*";
  init.hash = "*";
  fw::acl::CommandGrant grant;
  grant.context.kind = fw::acl::GrantContext::Kind::Remote;
  grant.context.pattern_text = "https://bench.fw.test";
  grant.context.pattern = std::make_shared<const fw::url::UrlPattern>(*fw::url::UrlPattern::compile(init));
  grant.windows.push_back(*fw::url::LabelPattern::compile("main"));
  ctx.authority.allow["bench_noop"] = {grant};
  ctx.authority.app_manifest_present = true;
  return ctx;
}

// Runs `body` (an async function body) in `view` on the GTK thread; waits for it.
bool run_script(WebKitWebView* view, const std::string& body) {
  std::promise<bool> done;
  auto future = done.get_future();
  auto* holder = &done;
  // WebKit may be called only on the GTK thread, while this function runs on the driver thread.
  // The body is captured by copy, so the posted task has its own string.
  auto posted = fw::main_thread::post([view, body, holder] {
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          GError* error = nullptr;
          // Gives null and sets the error when the script throws or an awaited promise is
          // rejected. A refused command therefore turns into a false result of run_script.
          JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (error) {
            std::fprintf(stderr, "script failed: %s\n", error->message);
            g_error_free(error);
          }
          if (v) g_object_unref(v);
          // The pointer is only compared with null here, since its reference was given up on the
          // line before. The scripts end with "return 1", so a completed run yields a value.
          static_cast<std::promise<bool>*>(data)->set_value(v != nullptr);
        },
        holder);
  });
  // If the task was not posted, nothing would ever fulfil the promise, so there is no point in
  // waiting.
  if (!posted) return false;
  if (future.wait_for(std::chrono::seconds(120)) != std::future_status::ready) return false;
  return future.get();
}

// Gives the view a tiny document under kBase, so that its origin is the one bench_context grants.
// It blocks until the GTK thread reports the load and so must not be called on that thread.
bool load(WebKitWebView* view) {
  std::promise<void> done;
  auto future = done.get_future();
  // State handed to the signal handler. The handler id is known only once g_signal_connect has
  // returned, so it is filled in afterwards for the handler to disconnect itself with.
  struct Wait {
    std::promise<void>* done;
    gulong id = 0;
  };
  auto* wait = new Wait{&done};
  (void)fw::main_thread::post([view, wait] {
    wait->id = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent e, gpointer d) {
      auto* w = static_cast<Wait*>(d);
      const char* uri = webkit_web_view_get_uri(v);
      // The framework view starts on about:blank, whose own finish event may still arrive. Only a
      // finished load of kBase counts.
      if (e != WEBKIT_LOAD_FINISHED || !uri || std::string(uri) != kBase) return;
      // Disconnecting first means a later load cannot reach the promise again. Setting a promise
      // twice throws.
      g_signal_handler_disconnect(v, w->id);
      w->done->set_value();
      delete w;
    }), wait);
    // Started only after the handler is connected, so the finish event cannot be missed.
    webkit_web_view_load_html(view, "<!doctype html><p>bench</p>", kBase);
  });
  return future.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

// Turns n arrivals into n - 1 trips: arrivals at 0, 40 and 90 µs give 40 and 50. An empty or
// single-element list adds nothing.
void add_round_trips(const std::vector<Clock::time_point>& t, std::vector<double>& out) {
  for (std::size_t i = 1; i < t.size(); ++i)
    out.push_back(std::chrono::duration<double, std::micro>(t[i] - t[i - 1]).count());
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  auto idx = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(idx, v.size() - 1)];
}

}  // namespace

int main() {
  std::vector<double> fw_trips, raw_trips;
  bool ok = true;
  fw::AppBuilder builder;
  std::thread driver;
  builder.invoke_handler([](fw::Invoke inv) {
    if (inv.command() != "bench_noop") return false;
    // Marked before the reply goes out, because the page sends its next call as soon as it has the
    // answer.
    g_framework.mark();
    inv.resolve(nullptr);
    return true;
  });
  builder.setup([&](fw::AppHandle& app) -> std::expected<void, std::string> {
    fw::WindowSettings s;
    s.label = "main";
    s.content = fw::WindowContent::external(*fw::url::parse("about:blank"));
    auto w = app.create_window(s);
    if (!w) return std::unexpected(w.error());
    WebKitWebView* framework_view = nullptr;
    (void)w->with_webview([&](WebKitWebView* v) { framework_view = v; });

    // The reference: a bare web view with one reply handler in the page's world.
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "raw", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::raw", G_CALLBACK(on_raw), nullptr);
    auto* raw_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                                  webkit_web_view_get_context(framework_view),
                                                  "user-content-manager", content, nullptr));
    // The view holds its own reference to the content manager, so the one from its creation is
    // released here.
    g_object_unref(content);
    GtkWidget* raw_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(raw_window), GTK_WIDGET(raw_view));
    gtk_widget_show_all(raw_window);

    // load and run_script block until the GTK thread has done their work, so they need a thread of
    // their own while app->run() serves that loop. The results are captured by reference and live
    // in main, which joins this thread before it returns.
    driver = std::thread([&, app, framework_view, raw_view] {
      ok = load(framework_view) && load(raw_view);
      int per_block = kTotal / kBlocks;
      std::string n = std::to_string(per_block);
      std::string fw_body = "for (let i = 0; i < " + n + "; i++) await window.__FW__.core.invoke('bench_noop', {}); return 1;";
      std::string raw_body = "const h = window.webkit.messageHandlers.raw; for (let i = 0; i < " + n +
                             "; i++) JSON.parse(await h.postMessage('x')); return 1;";
      // A short warm-up of both roads first.
      ok = ok && run_script(framework_view, "for (let i = 0; i < 200; i++) await window.__FW__.core.invoke('bench_noop', {}); return 1;") &&
           run_script(raw_view, "const h = window.webkit.messageHandlers.raw; for (let i = 0; i < 200; i++) await h.postMessage('x'); return 1;");
      // Throws away the warm-up arrivals, which would otherwise be added to the first measured
      // block.
      g_framework.take();
      g_raw.take();
      for (int b = 0; ok && b < kBlocks; ++b) {
        ok = run_script(framework_view, fw_body);
        add_round_trips(g_framework.take(), fw_trips);
        ok = ok && run_script(raw_view, raw_body);
        add_round_trips(g_raw.take(), raw_trips);
      }
      (void)app.request_exit(ok ? 0 : 1);
    });
    return {};
  });
  auto app = std::move(builder).build(bench_context());
  if (!app) {
    std::fprintf(stderr, "cannot build the application: %s\n", app.error().c_str());
    return 1;
  }
  int code = app->run();
  // The join also makes the driver's writes to ok and both trip lists visible here, so they are
  // read without a lock.
  if (driver.joinable()) driver.join();
  if (code != 0 || !ok || fw_trips.empty() || raw_trips.empty()) {
    std::fprintf(stderr, "the benchmark did not complete\n");
    return 1;
  }
  double fw_median = percentile(fw_trips, 0.5), raw_median = percentile(raw_trips, 0.5);
  std::printf("framework round trips %zu\n", fw_trips.size());
  std::printf("framework median_us %.1f\n", fw_median);
  std::printf("framework p99_us %.1f\n", percentile(fw_trips, 0.99));
  std::printf("raw round trips %zu\n", raw_trips.size());
  std::printf("raw median_us %.1f\n", raw_median);
  std::printf("raw p99_us %.1f\n", percentile(raw_trips, 0.99));
  // Above 1 means the framework's channel is slower than the bare one.
  std::printf("ratio %.3f\n", fw_median / raw_median);
  return 0;
}
