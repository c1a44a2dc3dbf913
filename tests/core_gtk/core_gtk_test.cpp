// The core groups that act on a real window under Xvfb: window and web-view
// queries, monitors, the app group's answers from the context, and the
// changing window commands (which the permission table, not a missing
// handler, keeps from pages).
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "framework/app/app.hpp"
#include "framework/app/main_thread.hpp"
#include "framework/channel/reply_sink.hpp"
#include "framework/core/core.hpp"
#include "framework/core/groups.hpp"
#include "framework/url/url.hpp"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Shared by the window settings and the expected window and web-view lists, so the two cannot
// drift apart.
constexpr const char* kLabel = "core-test";

// Records the reply to one command. Value and error are separate, so a null reply can be told from
// a failure.
struct Outcome {
  std::optional<json> value;
  std::optional<std::string> error;
  int replies = 0;
  std::string describe() const {
    return value ? "value " + value->dump() : "error " + error.value_or("<none>");
  }
};

// Dispatches on the GTK thread, as the command channel does, and gives the reply.
Outcome call(const fw::AppHandle& app, const fw::WindowHandle& window, std::string_view group,
             std::string_view command, json args = json::object()) {
  // Shared with the reply callback, which copies the pointer, so the record outlives the invoke
  // built inside the lambda.
  auto outcome = std::make_shared<Outcome>();
  // The lambda borrows the locals by reference. That works because the call hands back the
  // lambda's own result, so the caller waits until it has run.
  auto taken = fw::main_thread::call([&]() {
    std::string key = "plugin:" + std::string(group) + "|" + std::string(command);
    // The page's label is taken from the window handle itself, so anything kept by label, such as
    // an image, belongs to the window under test.
    fw::Invoke invoke(key, args, window, window.label(), app,
                      fw::detail::make_reply_channel(key, [outcome](fw::detail::ReplyOutcome r) {
                        ++outcome->replies;
                        if (auto* v = std::get_if<json>(&r)) outcome->value = *v;
                        else outcome->error = std::get<fw::detail::ReplyError>(r).text;
                      }));
    return fw::core::dispatch(group, command, invoke);
  });
  // Two failures are kept apart: no result means the lambda did not run on the GTK thread, and a
  // result of false means dispatch did not know the command.
  EXPECT_TRUE(taken.has_value()) << "the loop has ended";
  EXPECT_TRUE(taken.value_or(false)) << group << "|" << command << " not taken";
  // No waiting happens before this check, so the command must have replied by the time dispatch
  // returned.
  EXPECT_EQ(outcome->replies, 1) << group << "|" << command;
  return *outcome;
}

json value_of(const fw::AppHandle& app, const fw::WindowHandle& w, std::string_view group,
              std::string_view command, json args = json::object()) {
  auto o = call(app, w, group, command, std::move(args));
  EXPECT_TRUE(o.value.has_value()) << group << "|" << command << ": " << o.describe();
  // ASSERT needs a function returning void, so the helper records the failure and returns a
  // placeholder text, which then fails the caller's comparison too.
  return o.value.value_or(json("<no value>"));
}

std::string error_of(const fw::AppHandle& app, const fw::WindowHandle& w, std::string_view group,
                     std::string_view command, json args = json::object()) {
  auto o = call(app, w, group, command, std::move(args));
  EXPECT_TRUE(o.error.has_value()) << group << "|" << command << ": " << o.describe();
  // Same approach as in value_of: the placeholder matches none of the expected messages.
  return o.error.value_or("<no error>");
}

// Polls every 20 ms until the condition holds or the limit passes. It sleeps on the calling
// thread, so it belongs on the driver thread; on the GTK thread it would hold up the very loop
// whose work it waits for.
bool wait_until(const std::function<bool()>& cond, std::chrono::milliseconds limit = 10s) {
  // The steady clock keeps the limit right even if the system time is changed meanwhile.
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (cond()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Four pixels of four bytes, 2 x 2 x 4 = 16. Being at namespace scope, the bytes last for the
// whole run, so an icon that refers to them does not dangle.
const std::uint8_t kIcon[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 0};

fw::AppContext make_context() {
  fw::AppContext c;
  c.config.product_name = "Core Test";
  // The pre-release ending is deliberate input: the version command has to return "2.3.4-rc.1"
  // with nothing cut off.
  c.config.version = "2.3.4-rc.1";
  c.config.identifier = "org.example.coretest";
  c.package.name = "Core Test";
  // Dereferenced without a check, which needs the literal to stay a valid semantic version.
  c.package.version = *fw::SemVer::parse("2.3.4-rc.1");
  c.default_window_icon = fw::Icon{kIcon, 2, 2};
  return c;
}

// Runs the app; `driver` runs on its own thread once set-up is done and ends the loop.
int run_app(std::function<void(fw::AppHandle)> driver) {
  fw::AppBuilder builder;
  // Declared outside the set-up callback so that it can be joined after the loop has ended.
  std::thread driver_thread;
  builder.setup([&](fw::AppHandle& app) -> std::expected<void, std::string> {
    // The handle is copied because the reference belongs to the callback, which returns while the
    // thread is still starting. The driver is borrowed, which holds because the thread is joined
    // before run_app returns.
    driver_thread = std::thread([app, &driver] {
      // A failing ASSERT inside the driver returns from the driver alone, so the exit request
      // after it is still made and the loop ends.
      driver(app);
      (void)app.request_exit(0);
    });
    return {};
  });
  auto app = std::move(builder).build(make_context());
  if (!app) {
    // The -1 differs from the expected code 0, so the caller's check fails as well.
    ADD_FAILURE() << "build failed: " << app.error();
    return -1;
  }
  struct Watch {
    fw::AppHandle app;
  };
  // Passed through GLib as an untyped pointer, so nothing frees it automatically; it is deleted by
  // hand after the loop.
  auto* watch = new Watch{app->handle()};
  // Fires on the main loop after 60 seconds, records a failure and asks for a nonzero exit code,
  // so a stuck driver does not keep the loop running for good.
  guint watchdog = g_timeout_add_seconds(
      60,
      [](gpointer data) -> gboolean {
        ADD_FAILURE() << "the test application did not end in time";
        (void)static_cast<Watch*>(data)->app.request_exit(124);
        return G_SOURCE_REMOVE;
      },
      watch);
  int code = app->run();
  // The timer goes first and its data second, so the callback cannot run with freed memory.
  g_source_remove(watchdog);
  delete watch;
  // The thread is not joinable if set-up never started it. Destroying a std::thread that is still
  // joinable would end the whole process.
  if (driver_thread.joinable()) driver_thread.join();
  return code;
}

TEST(CoreGroups, OnARealWindow) {
  int code = run_app([](fw::AppHandle app) {
    // Used twice: for the window under test and, copied with small changes, for the second window
    // near the end.
    fw::WindowSettings s;
    s.label = kLabel;
    s.content = fw::WindowContent::external(*fw::url::parse("about:blank"));
    s.title = "Core Test Window";
    s.width = 400;
    s.height = 300;
    auto made = app.create_window(s);
    ASSERT_TRUE(made.has_value()) << made.error();
    fw::WindowHandle w = *made;
    // Showing and sizing take effect while the loop runs, so creating the window does not mean it
    // is ready. The size checks below depend on this wait.
    ASSERT_TRUE(wait_until([&] {
      auto size = w.inner_size();
      // A query that fails counts as "not yet": visibility falls back to false, and the size is
      // looked into after its own check.
      return w.is_visible().value_or(false) && size && size->width == 400 && size->height == 300;
    })) << "the window was not shown at its size";

    // Window queries.
    EXPECT_EQ(value_of(app, w, "window", "title"), "Core Test Window");
    EXPECT_EQ(value_of(app, w, "window", "inner_size"), (json{{"width", 400}, {"height", 300}}));
    EXPECT_EQ(value_of(app, w, "window", "scale_factor"), 1.0);
    auto outer = value_of(app, w, "window", "outer_size");
    // A frame may add to the content size, so this is a lower bound. If the key were missing, the
    // default 0 would fail the check.
    EXPECT_GE(outer.value("width", 0), 400);
    // Where the window lands is up to the display, so the positions are checked for their keys and
    // not their numbers.
    EXPECT_TRUE(value_of(app, w, "window", "inner_position").contains("x"));
    EXPECT_TRUE(value_of(app, w, "window", "outer_position").contains("y"));
    struct Flag {
      const char* command;
      bool want;
    };
    for (const Flag& f : {Flag{"is_visible", true}, Flag{"is_decorated", true},
                          Flag{"is_resizable", true}, Flag{"is_maximized", false},
                          Flag{"is_fullscreen", false}, Flag{"is_minimized", false},
                          Flag{"is_maximizable", true}, Flag{"is_minimizable", true},
                          Flag{"is_closable", true}, Flag{"is_enabled", true},
                          Flag{"is_always_on_top", false}}) {
      SCOPED_TRACE(f.command);
      EXPECT_EQ(value_of(app, w, "window", f.command), f.want);
    }
    // Focus may go either way on the test display, so the type of the answer is checked and not
    // its value.
    EXPECT_TRUE(value_of(app, w, "window", "is_focused").is_boolean());
    EXPECT_EQ(value_of(app, w, "window", "get_all_windows"), json::array({kLabel}));
    auto theme = value_of(app, w, "window", "theme");
    EXPECT_TRUE(theme == "light" || theme == "dark") << theme;
    auto cursor = value_of(app, w, "window", "cursor_position");
    EXPECT_TRUE(cursor.contains("x") && cursor.contains("y")) << cursor;

    // Monitors: Xvfb has one screen of 1280 x 800.
    json screen = {{"width", 1280}, {"height", 800}};
    auto monitors = value_of(app, w, "window", "available_monitors");
    ASSERT_TRUE(monitors.is_array());
    // Must stop the test when it fails, since the next lines index the first element.
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0]["size"], screen);
    EXPECT_EQ(monitors[0]["scaleFactor"], 1.0);
    EXPECT_EQ(value_of(app, w, "window", "primary_monitor")["size"], screen);
    EXPECT_EQ(value_of(app, w, "window", "current_monitor")["size"], screen);
    // The mix of a whole and a fractional number shows that both kinds are accepted as
    // coordinates.
    EXPECT_EQ(value_of(app, w, "window", "monitor_from_point", {{"x", 10}, {"y", 20.5}})["size"], screen);
    // A point left of the single 1280-wide screen is a valid question with no monitor as its
    // answer, so the reply is null and not an error.
    EXPECT_EQ(value_of(app, w, "window", "monitor_from_point", {{"x", -5000}, {"y", 10}}), json(nullptr));
    EXPECT_EQ(error_of(app, w, "window", "monitor_from_point", {{"x", 1}}),
              "missing required key `y` for command `plugin:window|monitor_from_point`");

    // These names are still taken and answered; the refusal arrives as an error reply, not as an
    // unknown command.
    EXPECT_EQ(error_of(app, w, "window", "activity_name"), "`activity_name` is not supported on this system");
    EXPECT_EQ(error_of(app, w, "window", "scene_identifier"),
              "`scene_identifier` is not supported on this system");

    // Web-view queries.
    EXPECT_EQ(value_of(app, w, "webview", "get_all_webviews"),
              json::array({{{"label", kLabel}, {"windowLabel", kLabel}}}));
    // The web view fills the window: it has the same 400 x 300 size and sits at 0, 0.
    EXPECT_EQ(value_of(app, w, "webview", "webview_size"), (json{{"width", 400}, {"height", 300}}));
    EXPECT_EQ(value_of(app, w, "webview", "webview_position"), (json{{"x", 0}, {"y", 0}}));
    // Toggled here and once more after the check, so the developer tools do not stay open for the
    // later steps.
    EXPECT_EQ(value_of(app, w, "webview", "internal_toggle_devtools"), json(nullptr));
    bool extras = false;
    // The flag is read right after this statement, so the callback must have run by the time
    // with_webview returns.
    ASSERT_TRUE(w.with_webview([&](WebKitWebView* v) {
      extras = webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(v));
    }));
    EXPECT_TRUE(extras) << "developer tools need the developer extras";
    EXPECT_EQ(value_of(app, w, "webview", "internal_toggle_devtools"), json(nullptr));

    // App group.
    EXPECT_EQ(value_of(app, w, "app", "version"), "2.3.4-rc.1");
    EXPECT_EQ(value_of(app, w, "app", "name"), "Core Test");
    EXPECT_EQ(value_of(app, w, "app", "identifier"), "org.example.coretest");
    EXPECT_EQ(value_of(app, w, "app", fw::core::kFrameworkVersionCommand), "1.0.0");
    EXPECT_EQ(value_of(app, w, "app", "supports_multiple_windows"), true);
    auto bundle = value_of(app, w, "app", "bundle_type");
    EXPECT_TRUE(bundle.is_null()) << "a test program is not an installed package: " << bundle;
    EXPECT_EQ(value_of(app, w, "app", "register_listener", {{"event", "resumed"}, {"handler", 3}}),
              json(nullptr));
    // A handler alone is not enough; the event name is checked as well.
    EXPECT_EQ(error_of(app, w, "app", "register_listener", {{"handler", 3}}),
              "missing required key `event` for command `plugin:app|register_listener`");
    EXPECT_EQ(value_of(app, w, "app", "remove_listener", {{"event", "resumed"}, {"id", 3}}), json(nullptr));
    // The reply is a resource id and not the pixels. The image group then reads it back through
    // the same window, since images are kept for the label that made them.
    auto icon = value_of(app, w, "app", "default_window_icon");
    ASSERT_TRUE(icon.is_number_unsigned()) << icon;
    EXPECT_EQ(value_of(app, w, "image", "size", {{"rid", icon}}), (json{{"width", 2}, {"height", 2}}));
    EXPECT_EQ(value_of(app, w, "image", "rgba", {{"rid", icon}}),
              json(std::vector<std::uint8_t>(kIcon, kIcon + 16)));

    // Every listed command of these groups is answered.
    for (std::string_view group : {"app", "window", "webview"}) {
      // An empty list would let this loop pass without dispatching anything.
      EXPECT_FALSE(fw::core::group_commands(group).empty()) << group;
      // Commands run without arguments, so those that need some may answer with an error. The
      // result is ignored because call itself checks that the command was taken and answered once.
      for (std::string_view command : fw::core::group_commands(group)) {
        // These would end or hide what the rest of the test looks at.
        if (command == "close" || command == "destroy" || command == "hide" || command == "show" ||
            command == "webview_close" || command == "webview_hide" || command == "minimize" ||
            command == "set_enabled" || command == "internal_toggle_devtools" ||
            command == "internal_toggle_maximize" || command == "maximize" ||
            command == "toggle_maximize" || command == "clear_all_browsing_data")
          continue;
        SCOPED_TRACE(std::string(group) + "|" + std::string(command));
        call(app, w, group, command);
      }
    }

    // Changing commands do their work.
    EXPECT_EQ(value_of(app, w, "window", "set_title", {{"title", "Renamed"}}), json(nullptr));
    EXPECT_EQ(value_of(app, w, "window", "title"), "Renamed");
    EXPECT_EQ(error_of(app, w, "window", "set_title", {{"title", 5}}),
              "invalid args `title` for command `plugin:window|set_title`: expected a string");
    // The refused call must leave the earlier title in place.
    EXPECT_EQ(value_of(app, w, "window", "title"), "Renamed");
    EXPECT_EQ(value_of(app, w, "window", "set_size", {{"width", 500}, {"height", 350}}), json(nullptr));
    // A null reply means the request was accepted; the new size shows later, once the window
    // system has handled it.
    EXPECT_TRUE(wait_until([&] {
      auto size = w.inner_size();
      return size && size->width == 500 && size->height == 350;
    })) << "set_size did not take effect";
    // Creating a window is a listed command that answers with a refusal, so a page gets a clear
    // reason.
    EXPECT_EQ(error_of(app, w, "window", "create"), "windows are opened by the application, not by pages");
    EXPECT_EQ(error_of(app, w, "window", "start_dragging"), "`start_dragging` is not supported on this system");

    // A second window keeps the loop running once the first has closed.
    fw::WindowSettings keeper = s;
    // The copy needs a label of its own, because the first window still holds the original one.
    keeper.label = "keeper";
    keeper.visible = false;
    ASSERT_TRUE(app.create_window(keeper).has_value());
    // The reply is checked before the wait, so the command has to answer although its own window
    // is about to go away.
    EXPECT_EQ(value_of(app, w, "window", "close"), json(nullptr));
    EXPECT_TRUE(wait_until([&] { return !w.is_alive(); })) << "the window did not close";
    // The handle can still be used after closing: the command is dispatched as before and answers
    // with an error.
    EXPECT_EQ(error_of(app, w, "window", "title"), "the window has been closed");
  });
  // Zero comes from the driver's own exit request; a build failure gives -1 and the watchdog asks
  // for 124.
  EXPECT_EQ(code, 0);
}

}  // namespace
