// The application's loop: the set-up step, how the loop ends and with which
// code, requests from other threads before and after its end, and the state
// registry.
#include <atomic>
#include <future>
#include <thread>

#include "framework/app/main_thread.hpp"
#include "tests/support/fw_harness.hpp"

using namespace fwtest;

namespace {

fw::AppContext plain_context() {
  fw::AppContext ctx;
  ctx.config.product_name = "app-test";
  return ctx;
}

struct Counter {
  int value = 0;
  explicit Counter(int v) : value(v) {}
};

}  // namespace

TEST(AppLoop, ExitRequestFromAnotherThreadEndsRunWithItsCode) {
  struct Case {
    int code;
    bool with_window;
  } cases[] = {{7, true}, {0, true}, {3, false}, {255, true}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.code);
    int code = run_app(plain_context(), {}, [&](fw::AppHandle app) {
      if (c.with_window) {
        ASSERT_TRUE(app.create_window(blank_window("main")));
      }
      EXPECT_TRUE(app.request_exit(c.code));
    });
    EXPECT_EQ(code, c.code);
  }
}

TEST(AppLoop, ClosingTheLastWindowEndsRunWithZero) {
  int code = run_app(plain_context(), {}, [&](fw::AppHandle app) {
    auto a = app.create_window(blank_window("a"));
    auto b = app.create_window(blank_window("b"));
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->close());
    ASSERT_TRUE(wait_until([&] { return !a->is_alive(); }));
    // One window is left: the loop still runs.
    EXPECT_TRUE(fw::main_thread::loop_running());
    EXPECT_TRUE(b->title());
    ASSERT_TRUE(b->close());
  });
  EXPECT_EQ(code, 0);
}

TEST(AppLoop, SetupRunsOnceOnTheGtkThreadBeforeAnyWindow) {
  std::atomic<int> runs{0};
  fw::AppBuilder builder;
  builder.setup([&](fw::AppHandle& app) -> std::expected<void, std::string> {
    ++runs;
    EXPECT_TRUE(fw::main_thread::is_main_thread());
    EXPECT_TRUE(fw::main_thread::loop_running());
    EXPECT_TRUE(app.windows().empty());
    // Called on the GTK thread, a window is built at once.
    auto w = app.create_window(blank_window("main"));
    EXPECT_TRUE(w) << (w ? "" : w.error());
    EXPECT_TRUE(app.get_window("main"));
    (void)app.request_exit(5);
    return {};
  });
  auto app = std::move(builder).build(plain_context());
  ASSERT_TRUE(app) << app.error();
  EXPECT_EQ(app->run(), 5);
  EXPECT_EQ(runs.load(), 1);
  EXPECT_FALSE(fw::main_thread::loop_running());
  EXPECT_TRUE(app->handle().windows().empty()) << "windows left after the loop ended";
}

TEST(AppLoop, RequestsAfterTheLoopEndedAreUndeliverable) {
  std::optional<fw::AppHandle> kept;
  std::optional<fw::WindowHandle> window;
  int code = run_app(plain_context(), {}, [&](fw::AppHandle app) {
    kept = app;
    auto w = app.create_window(blank_window("main"));
    ASSERT_TRUE(w);
    window = *w;
    (void)app.request_exit(0);
  });
  ASSERT_EQ(code, 0);
  ASSERT_TRUE(kept && window);
  std::thread([&] {
    EXPECT_FALSE(fw::main_thread::post([] { ADD_FAILURE() << "ran after the loop ended"; }));
    auto called = fw::main_thread::call([] { return 1; });
    EXPECT_FALSE(called);
    EXPECT_FALSE(kept->request_exit(1));
    auto emitted = kept->emit("late", nullptr);
    ASSERT_FALSE(emitted);
    EXPECT_EQ(emitted.error(), fw::main_thread::kUndeliverableText);
    auto shown = window->show();
    ASSERT_FALSE(shown);
    auto made = kept->create_window(blank_window("late"));
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), fw::main_thread::kUndeliverableText);
  }).join();
}

// A request queued from another thread while the loop winds down is dropped,
// and its caller hears that it was not delivered instead of waiting forever.
TEST(AppLoop, RequestQueuedWhenTheLoopEndsIsDroppedAndReported) {
  std::promise<bool> outcome;
  auto result = outcome.get_future();
  std::thread caller;
  int code = run_app(plain_context(), {}, [&](fw::AppHandle app) {
    auto posted = fw::main_thread::call([&] {
      // On the GTK thread: another thread queues a call, then the loop ends
      // before the queue is handled again.
      std::atomic<bool> queued{false};
      caller = std::thread([&] {
        queued = true;
        auto r = fw::main_thread::call([] { return 42; });
        outcome.set_value(r.has_value());
      });
      while (!queued) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      (void)app.request_exit(9);
    });
    EXPECT_TRUE(posted);
  });
  EXPECT_EQ(code, 9);
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(result.get()) << "the dropped call reported a result";
  caller.join();
}

TEST(AppLoop, StateRegistryKeepsTheFirstValueOfAType) {
  int code = run_app(plain_context(), {}, [&](fw::AppHandle app) {
    EXPECT_EQ(app.state<Counter>(), nullptr);
    EXPECT_TRUE(app.manage<Counter>(1));
    EXPECT_FALSE(app.manage<Counter>(2));
    ASSERT_NE(app.state<Counter>(), nullptr);
    EXPECT_EQ(app.state<Counter>()->value, 1);
    EXPECT_TRUE(app.manage<std::string>("text"));
    EXPECT_EQ(*app.state<std::string>(), "text");
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}
