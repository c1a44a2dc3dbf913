// The page-script tests' web view harness.
#include "tests/page_script/web_page.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>

namespace vorlu::test {
namespace {

using Clock = std::chrono::steady_clock;

// GTK must be initialised before a view or window is created. The constructor asks for the context
// first, and the static makes the initialisation happen once per program.
WebKitWebContext* shared_context() {
  static WebKitWebContext* context = [] {
    gtk_init(nullptr, nullptr);
    return webkit_web_context_get_default();
  }();
  return context;
}

// Records one address per committed document, so a script's redirect adds an entry while
// history.replaceState adds none. That makes the length usable as a count of navigations.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* committed = static_cast<std::vector<std::string>*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  committed->push_back(uri ? uri : "");
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto* failures = static_cast<std::vector<std::string>*>(data);
  failures->push_back(std::string(uri ? uri : "") + ": " + (error ? error->message : "unknown"));
  // FALSE leaves the failure to WebKit's own handling; here it is merely noted.
  return FALSE;
}

// value is filled before done is set, so whoever has seen done may read value without a check.
struct JsResult {
  std::optional<std::string> value;
  bool done = false;
};

// Strings come back bare, without JSON quotes, so tests can compare them directly: 'a' gives a, 1
// gives 1, true gives true. Objects and null are given as JSON. undefined has no JSON form and
// gets its own text, which cannot be told from the string "undefined".
std::string value_text(JSCValue* value) {
  if (jsc_value_is_string(value) || jsc_value_is_number(value) || jsc_value_is_boolean(value)) {
    char* s = jsc_value_to_string(value);
    std::string out = s ? s : "";
    g_free(s);
    return out;
  }
  if (jsc_value_is_undefined(value)) return "undefined";
  char* json = jsc_value_to_json(value, 0);
  std::string out = json ? json : "null";
  g_free(json);
  return out;
}

// The value (or the error) of a finished script run, taken into `out`.
void take_result(JsResult* out, JSCValue* value, GError* error) {
  if (value) {
    out->value = value_text(value);
    g_object_unref(value);
  } else {
    // A script that throws yields a text starting with "error: " instead of a C++ exception, so
    // the caller's comparison fails and shows the message.
    out->value = std::string("error: ") + (error ? error->message : "unknown");
    if (error) g_error_free(error);
  }
  out->done = true;
}

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  take_result(static_cast<JsResult*>(data), value, error);
}

// Each way of starting a script has its own matching finish function, which is why there are two
// callbacks; both end in take_result.
void on_called(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  take_result(static_cast<JsResult*>(data), value, error);
}

// Runs the main loop by hand, since WebKit's signals and script results are delivered through it.
// The iteration does not block, so the limit is looked at again at least every 2 ms when nothing
// is pending. The condition is tested before the clock, so one that already holds succeeds even
// with a limit of 0.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

}  // namespace

WebPage::WebPage(PageOptions options) {
  WebKitWebContext* context = shared_context();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const auto frames = options.all_frames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
  // Added last so that the test's own scripts run before it. options is a copy, so a caller can
  // build several pages from the same object without the script piling up.
  options.scripts_before.push_back(options.init_script);
  for (const auto& source : options.scripts_before) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                      nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(content);
  // The handlers keep the addresses of these two members, so the object must stay in place while
  // they are connected.
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), &committed_);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), &failures_);
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window_), 800, 600);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show_all(window_);
}

WebPage::~WebPage() {
  // Disconnected before the window goes, so that a signal sent during or after the teardown cannot
  // write to the lists. Destroying the window takes the contained view with it, and the short spin
  // lets pending events run out.
  g_signal_handlers_disconnect_by_data(view_, &committed_);
  g_signal_handlers_disconnect_by_data(view_, &failures_);
  gtk_widget_destroy(window_);
  spin(std::chrono::milliseconds(20));
}

void WebPage::spin(std::chrono::milliseconds d) {
  const auto end = Clock::now() + d;
  while (Clock::now() < end) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
}

// true means that the view became quiet in time, not that the page arrived: a failed load settles
// too and leaves its trace in failures_.
bool WebPage::load(const std::string& uri, std::chrono::milliseconds limit) {
  webkit_web_view_load_uri(view_, uri.c_str());
  return settle(limit);
}

bool WebPage::settle(std::chrono::milliseconds limit) {
  // Quiet: not loading for 400 ms in a row.
  auto quiet_since = std::optional<Clock::time_point>();
  // Loading again resets the start of the quiet time, so a redirect that begins within 400 ms is
  // waited for as well. A successful call therefore takes at least 400 ms.
  return spin_until(
      [&] {
        if (webkit_web_view_is_loading(view_)) {
          quiet_since.reset();
          return false;
        }
        if (!quiet_since) quiet_since = Clock::now();
        return Clock::now() - *quiet_since >= std::chrono::milliseconds(400);
      },
      limit);
}

std::string WebPage::uri() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri ? uri : "";
}

std::string WebPage::eval(const std::string& script) {
  auto result = std::make_shared<JsResult>();
  // The result object outlives a time-out: the callback may still come later.
  auto* holder = new std::shared_ptr<JsResult>(result);
  webkit_web_view_evaluate_javascript(
      view_, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* s, GAsyncResult* r, gpointer d) {
        auto* h = static_cast<std::shared_ptr<JsResult>*>(d);
        // The callback owns the holder and deletes it after use. The result is shared with the
        // waiting function, so it is freed by whichever of the two finishes last.
        on_evaluated(s, r, h->get());
        delete h;
      },
      holder);
  if (!spin_until([&] { return result->done; }, std::chrono::seconds(10))) return "error: no answer in time";
  return *result->value;
}

// The text is a function body, so await and an explicit return work in it, and a returned promise
// is resolved before the callback runs. eval instead gives the value of the script's last
// expression, which is why some scripts in the tests end in "; 1".
std::string WebPage::eval_async(const std::string& body, std::chrono::milliseconds limit) {
  auto result = std::make_shared<JsResult>();
  auto* holder = new std::shared_ptr<JsResult>(result);
  webkit_web_view_call_async_javascript_function(
      view_, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* s, GAsyncResult* r, gpointer d) {
        auto* h = static_cast<std::shared_ptr<JsResult>*>(d);
        on_called(s, r, h->get());
        delete h;
      },
      holder);
  if (!spin_until([&] { return result->done; }, limit)) return "error: no answer in time";
  return *result->value;
}

}  // namespace vorlu::test
