// Running a framework application inside a test: the loop on the test's main
// thread, the test's steps on a driver thread that reaches windows through
// handles, a watchdog that ends a run that hangs, and helpers that load a
// page and run page script and wait for its (awaited) result.
#pragma once

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "framework/app/app.hpp"
#include "framework/app/main_thread.hpp"
#include "framework/url/url.hpp"
#include "framework/window/window.hpp"

namespace fwtest {

using namespace std::chrono_literals;

inline constexpr int kWatchdogExit = 124;
inline constexpr int kDriverFailed = 125;

struct RunOptions {
  std::chrono::seconds timeout{60};
  fw::CommandHandler handler;
};

// Builds the app from `context`, runs it, and calls `driver` on its own thread
// once set-up has run. Returns the loop's exit code (kWatchdogExit on a hang).
inline int run_app(fw::AppContext context, RunOptions options, std::function<void(fw::AppHandle)> driver) {
  fw::AppBuilder builder;
  std::thread driver_thread;
  builder.setup([&](fw::AppHandle& app) -> std::expected<void, std::string> {
    driver_thread = std::thread([app, &driver] {
      driver(app);
      // A failed step may have left the loop running: end it at once.
      if (::testing::Test::HasFailure()) (void)app.request_exit(kDriverFailed);
    });
    return {};
  });
  if (options.handler) builder.invoke_handler(options.handler);
  auto app = std::move(builder).build(std::move(context));
  if (!app) {
    ADD_FAILURE() << "build failed: " << app.error();
    return -1;
  }
  auto handle = app->handle();
  struct Watch {
    fw::AppHandle app;
    bool fired = false;
  };
  auto* watch = new Watch{handle};
  guint watchdog = g_timeout_add_seconds(
      static_cast<guint>(options.timeout.count()),
      [](gpointer data) -> gboolean {
        auto* w = static_cast<Watch*>(data);
        ADD_FAILURE() << "the test application did not end in time";
        w->fired = true;
        (void)w->app.request_exit(kWatchdogExit);
        return G_SOURCE_REMOVE;
      },
      watch);
  int code = app->run();
  if (!watch->fired) g_source_remove(watchdog);
  delete watch;
  if (driver_thread.joinable()) driver_thread.join();
  return code;
}

// Settings of a plain test window showing about:blank.
inline fw::WindowSettings blank_window(std::string label) {
  fw::WindowSettings s;
  s.label = std::move(label);
  s.content = fw::WindowContent::external(*fw::url::parse("about:blank"));
  s.title = "test";
  return s;
}

// Loads `html` as the document of `base` (a normalised address) and waits
// until it has loaded.
inline std::expected<void, std::string> load_html(const fw::WindowHandle& window, std::string html,
                                                  std::string base, std::chrono::milliseconds limit = 10s) {
  auto done = std::make_shared<std::promise<std::string>>();
  auto future = done->get_future();
  auto r = window.with_webview([html = std::move(html), base = std::move(base), done](WebKitWebView* view) {
    struct Wait {
      std::shared_ptr<std::promise<std::string>> done;
      std::string base;
      gulong finished = 0, failed = 0;
      bool settled = false;
    };
    auto* wait = new Wait{done, base};
    wait->finished = g_signal_connect_data(
        view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent e, gpointer data) {
          auto* w = static_cast<Wait*>(data);
          // The load of an earlier address may finish first.
          const char* uri = webkit_web_view_get_uri(v);
          if (e != WEBKIT_LOAD_FINISHED || w->settled || !uri || w->base != uri) return;
          w->settled = true;
          w->done->set_value("");
          g_signal_handler_disconnect(v, w->failed);
          g_signal_handler_disconnect(v, w->finished);
        }),
        wait, [](gpointer data, GClosure*) { delete static_cast<Wait*>(data); }, GConnectFlags(0));
    wait->failed = g_signal_connect(
        view, "load-failed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer data) -> gboolean {
          auto* w = static_cast<Wait*>(data);
          if (!w->settled) {
            w->settled = true;
            w->done->set_value(std::string("load of ") + (uri ? uri : "") + " failed: " + error->message);
          }
          return FALSE;
        }),
        wait);
    webkit_web_view_load_html(view, html.c_str(), base.c_str());
  });
  if (!r) return std::unexpected(r.error());
  if (future.wait_for(limit) != std::future_status::ready) return std::unexpected("page did not load in time");
  auto err = future.get();
  if (!err.empty()) return std::unexpected(err);
  return {};
}

// Runs `body` as an async function in the page's world of the top document and
// gives its awaited result as JSON. A rejection or exception is an error.
inline std::expected<nlohmann::json, std::string> run_js(const fw::WindowHandle& window, std::string body,
                                                         std::chrono::milliseconds limit = 10s) {
  auto done = std::make_shared<std::promise<std::expected<nlohmann::json, std::string>>>();
  auto future = done->get_future();
  std::string wrapped = "return (async () => { " + body +
                        " })().then(v => JSON.stringify(v === undefined ? null : v));";
  auto r = window.with_webview([wrapped, done](WebKitWebView* view) {
    auto* holder = new std::shared_ptr<std::promise<std::expected<nlohmann::json, std::string>>>(done);
    webkit_web_view_call_async_javascript_function(
        view, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::shared_ptr<std::promise<std::expected<nlohmann::json, std::string>>>> h(
              static_cast<std::shared_ptr<std::promise<std::expected<nlohmann::json, std::string>>>*>(data));
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (!value) {
            (*h)->set_value(std::unexpected(std::string(error ? error->message : "no result")));
            if (error) g_error_free(error);
            return;
          }
          char* text = jsc_value_to_string(value);
          auto parsed = nlohmann::json::parse(text ? text : "null", nullptr, false);
          g_free(text);
          g_object_unref(value);
          (*h)->set_value(parsed.is_discarded() ? nlohmann::json("<unparsable>") : parsed);
        },
        holder);
  });
  if (!r) return std::unexpected(r.error());
  if (future.wait_for(limit) != std::future_status::ready) return std::unexpected("script did not finish in time");
  return future.get();
}

// The outcome of a page invoke as {"ok": value} or {"err": text}.
inline nlohmann::json invoke_from_page(const fw::WindowHandle& window, const std::string& command,
                                       const nlohmann::json& args = nlohmann::json::object()) {
  auto r = run_js(window, "try { return { ok: await window.__FW__.core.invoke(" + nlohmann::json(command).dump() +
                              ", " + args.dump() + ") }; } catch (e) { return { err: String(e) }; }");
  if (!r) return {{"script_error", r.error()}};
  return *r;
}

// Polls `body` (page script giving a value) until `done(value)` or the limit.
inline std::expected<nlohmann::json, std::string> poll_js(const fw::WindowHandle& window, const std::string& body,
                                                          std::function<bool(const nlohmann::json&)> done,
                                                          std::chrono::milliseconds limit = 10s) {
  auto until = std::chrono::steady_clock::now() + limit;
  nlohmann::json last;
  while (std::chrono::steady_clock::now() < until) {
    auto r = run_js(window, body);
    if (!r) return r;
    last = *r;
    if (done(last)) return last;
    std::this_thread::sleep_for(20ms);
  }
  return std::unexpected("condition not reached in time; last value " + last.dump());
}

// Polls a native condition on the driver thread.
inline bool wait_until(std::function<bool()> cond, std::chrono::milliseconds limit = 10s) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (cond()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return cond();
}

}  // namespace fwtest
