// A page event whose payload is nested a million levels deep: the native
// side must refuse it or pass it on, and never overflow its stack while it
// writes the payload out for the listening pages.
#include <string>

#include "tests/fw_channel/test_context.hpp"
#include "tests/support/fw_harness.hpp"

using nlohmann::json;
using namespace fwtest;

TEST(EventDepth, DeeplyNestedPayloadOfAPageEventDoesNotCrashTheProgram) {
  auto ctx = channel_context({"plugin:event|emit", "plugin:event|listen"});
  int code = run_app(std::move(ctx), {}, [&](fw::AppHandle app) {
    auto w = app.create_window(blank_window("main"));
    ASSERT_TRUE(w) << w.error();
    ASSERT_TRUE(load_html(*w, "<!doctype html><p>deep</p>", kGrantedBase));
    auto r = run_js(*w, R"JS(
      const deep = '['.repeat(1000000) + ']'.repeat(1000000);
      const text = '{"cmd":"plugin:event|emit","args":{"event":"x","payload":' + deep + '}}';
      return await new Promise(resolve => {
        const timer = setTimeout(() => resolve({ no_reply: true }), 10000);
        document.addEventListener('__fw:res', function on(e) {
          if (!String(e.detail).startsWith('deep ')) return;
          clearTimeout(timer);
          resolve({ replied: true });
        });
        document.dispatchEvent(new CustomEvent('__fw:req', { detail: 'deep ' + text, cancelable: true }));
      });)JS",
                    std::chrono::seconds(20));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["replied"], true) << r->dump();
    // The program is still there and still answers.
    EXPECT_EQ(invoke_from_page(*w, "plugin:event|emit", {{"event", "y"}, {"payload", 1}}), (json{{"ok", nullptr}}));
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}
