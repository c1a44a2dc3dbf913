// The web view of a window: packaged pages on the app-asset scheme (and their
// origin), initialization scripts, the default window icon, the native drop
// handler switch, clearing website data, navigation and the current address.
#include <brotli/encode.h>
#include <gtk/gtk.h>

#include <atomic>

#include "framework/assets/assets.hpp"
#include "framework/channel/invoke.hpp"
#include "tests/fw_channel/test_context.hpp"
#include "tests/support/fw_harness.hpp"

using nlohmann::json;
using namespace fwtest;

namespace {

// The buffer starts at the encoder's worst-case size plus a small margin. `size` goes in as the
// capacity and comes back as the number of bytes written, so the final resize must follow the
// call: without it the asset would carry trailing zero bytes after the Brotli stream.
std::vector<std::uint8_t> compress(const std::string& text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, 22, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

const std::string kIndex = "<!doctype html>\n<html><body><p id=\"mark\">packaged index</p></body></html>\n";
const std::string kSecond = "<!doctype html>\n<html><body><p id=\"mark\">second page</p></body></html>\n";

// Lives for the whole test program: the context borrows its bytes.
const fw::PackagedAssets& test_assets() {
  // The order of these statics matters. The compressed vectors come first because the entries
  // refer to them, and the entries come before the table built from them. Function statics are
  // destroyed in reverse order, so nothing the table refers to goes away before it does.
  static const auto index = compress(kIndex);
  static const auto second = compress(kSecond);
  static const fw::AssetEntry entries[] = {{"/index.html", index}, {"/second.html", second}};
  static const fw::PackagedAssets assets{entries, {}, {}};
  return assets;
}

fw::AppContext webview_context() {
  auto ctx = channel_context({"echo"});
  // Each context owns its own table object, copied from the static one, so the pages are
  // compressed only once however many tests ask for a context.
  ctx.assets = std::make_unique<fw::PackagedAssets>(test_assets());
  return ctx;
}

fw::CommandHandler echo_handler() {
  return [](fw::Invoke inv) {
    // Any other command is answered with false and left unresolved. An echoed call gives its
    // arguments back unchanged, so {"x": 1} sent by a page returns as {"ok": {"x": 1}}.
    if (inv.command() != "echo") return false;
    inv.resolve(inv.args());
    return true;
  };
}

// The script returns null until the element exists, so polling goes on while the page is still
// loading. Both packaged pages use the id "mark", and only the text tells which of them is shown.
std::expected<json, std::string> wait_for_mark(const fw::WindowHandle& w, const std::string& text) {
  return poll_js(w, "const m = document.getElementById('mark'); return m ? m.textContent : null;",
                 [&](const json& v) { return v == text; });
}

}  // namespace

TEST(WebView, PackagedPagesAreServedAndCountAsLocal) {
  // A failed ASSERT inside this lambda returns from the lambda only. The test function itself
  // carries on with the exit code check once run_app returns.
  int code = run_app(webview_context(), {.handler = echo_handler()}, [&](fw::AppHandle app) {
    auto s = blank_window("main");
    // The page is named without the leading slash that its table key "/index.html" has, so this
    // also checks that the two forms meet.
    s.content = fw::WindowContent::packaged("index.html");
    auto w = app.create_window(s);
    ASSERT_TRUE(w) << w.error();
    // Creating the window does not wait for its page. The address and the call below are only
    // meaningful once the packaged text is there.
    auto mark = wait_for_mark(*w, "packaged index");
    ASSERT_TRUE(mark) << mark.error();
    auto url = w->current_url();
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(url->href(), fw::assets::page_uri("index.html"));
    // The local grant of the test table lets "main" call, not "other".
    EXPECT_EQ(invoke_from_page(*w, "echo", {{"x", 1}}), (json{{"ok", {{"x", 1}}}}));
    auto o = blank_window("other");
    o.content = fw::WindowContent::packaged("second.html");
    auto other = app.create_window(o);
    ASSERT_TRUE(other) << other.error();
    ASSERT_TRUE(wait_for_mark(*other, "second page"));
    // The page comes from the same table and the handler is the same, so the window label is what
    // differs here. Had the call reached the handler it would have come back under "ok", not
    // "err".
    EXPECT_EQ(invoke_from_page(*other, "echo", {}), (json{{"err", "Command echo not allowed by ACL"}}));
    // A key the table does not hold is no page.
    auto missing = run_js(*w, "try { const r = await fetch('fwapp://localhost/missing.html'); return r.ok; }"
                              "catch (e) { return 'failed'; }");
    ASSERT_TRUE(missing) << missing.error();
    // Two outcomes are accepted: the fetch resolves with ok false, or it rejects and the script
    // returns 'failed'. Only a successful response counts as an error.
    EXPECT_NE(*missing, true);
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST(WebView, InitScriptsRunInTheTopFrameAfterThePageApi) {
  int code = run_app(webview_context(), {}, [&](fw::AppHandle app) {
    auto s = blank_window("main");
    // The first script records the type of the page API at the moment it runs, so "first:object"
    // proves the API was already in place. The second has no fallback for a missing list: it would
    // throw, and add nothing, if it ran before the first.
    s.init_scripts = {"window.__order = (window.__order || []).concat(['first:' + typeof window.__FW__]);",
                      "window.__order = window.__order.concat(['second']);"};
    auto w = app.create_window(s);
    ASSERT_TRUE(w) << w.error();
    // A srcdoc frame shares its parent's origin, which is what lets the top page look into the
    // frame's window further down.
    ASSERT_TRUE(load_html(*w, "<!doctype html><iframe srcdoc='<p>inner</p>'></iframe>", kGrantedBase));
    auto top = run_js(*w, "return window.__order;");
    ASSERT_TRUE(top) << top.error();
    // The exact list also shows that each script ran once in this document; a second round would
    // add two more entries.
    EXPECT_EQ(*top, json::array({"first:object", "second"}));
    // A new frame begins with an empty document, where both types would be "undefined" as well.
    // Returning null until the text 'inner' is there makes sure the real inner document is
    // examined.
    auto inner = poll_js(*w,
                         "const f = document.querySelector('iframe').contentWindow;"
                         "if (!f.document.body || f.document.body.textContent !== 'inner') return null;"
                         "return [typeof f.__order, typeof f.__FW__];",
                         [](const json& v) { return !v.is_null(); });
    ASSERT_TRUE(inner) << inner.error();
    EXPECT_EQ(*inner, json::array({"undefined", "undefined"}));
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST(WebView, PagesHaveNoPageApiWhenTheContextHasNone) {
  auto ctx = webview_context();
  // Everything else stays as in the other tests, so a missing window.__FW__ can be put down to
  // this one setting.
  ctx.global_api_scripts.reset();
  int code = run_app(std::move(ctx), {}, [&](fw::AppHandle app) {
    auto w = app.create_window(blank_window("main"));
    ASSERT_TRUE(w) << w.error();
    ASSERT_TRUE(load_html(*w, "<!doctype html><p>x</p>", kGrantedBase));
    // The fallback "?" differs from "undefined", so a script that fails to run cannot pass for a
    // page without the API.
    EXPECT_EQ(run_js(*w, "return typeof window.__FW__;").value_or("?"), "undefined");
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST(WebView, WindowsWithoutAnIconOfTheirOwnShowTheDefaultIcon) {
  // Static storage keeps the pixels valid for the whole run, however the icon holds on to them.
  static std::vector<std::uint8_t> rgba(32 * 32 * 4);
  // Red grows with the column and green with the row, so swapped axes or channels show up. The
  // largest value is 31 * 8 = 248, which still fits a byte. Pixel (5, 7) is i = 7 * 32 + 5 = 229,
  // giving red 5 * 8 = 40 and green 7 * 8 = 56. Only the first pixel is transparent, which shows
  // that alpha is carried over per pixel.
  for (std::size_t i = 0; i < 32 * 32; ++i) {
    rgba[i * 4 + 0] = static_cast<std::uint8_t>(i % 32 * 8);
    rgba[i * 4 + 1] = static_cast<std::uint8_t>(i / 32 * 8);
    rgba[i * 4 + 2] = 0x80;
    rgba[i * 4 + 3] = i == 0 ? 0 : 0xff;
  }
  auto ctx = webview_context();
  ctx.default_window_icon = fw::Icon{rgba, 32, 32};
  int code = run_app(std::move(ctx), {}, [&](fw::AppHandle app) {
    auto w = app.create_window(blank_window("main"));
    ASSERT_TRUE(w) << w.error();
    json seen;
    // `seen` is filled through a reference and read right after the call, so the test relies on
    // the callback having finished by then. Without an icon it stays null, and the comparison
    // below fails instead of reading pixels from a null icon.
    ASSERT_TRUE(w->with_webview([&seen](WebKitWebView* view) {
      GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
      GdkPixbuf* icon = gtk_window_get_icon(GTK_WINDOW(top));
      if (!icon) return;
      const guchar* px = gdk_pixbuf_read_pixels(icon);
      int stride = gdk_pixbuf_get_rowstride(icon);
      auto pixel = [&](int x, int y) {
        // Rows are addressed through the rowstride because a pixbuf may pad them beyond width * 4
        // bytes.
        const guchar* p = px + y * stride + x * 4;
        return json::array({p[0], p[1], p[2], p[3]});
      };
      seen = {{"w", gdk_pixbuf_get_width(icon)},
              {"h", gdk_pixbuf_get_height(icon)},
              {"alpha", bool(gdk_pixbuf_get_has_alpha(icon))},
              {"p0", pixel(0, 0)},
              {"p5_7", pixel(5, 7)}};
    }));
    EXPECT_EQ(seen, (json{{"w", 32},
                          {"h", 32},
                          {"alpha", true},
                          {"p0", {0, 0, 0x80, 0}},
                          {"p5_7", {40, 56, 0x80, 0xff}}}));
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

// Handlers connected to a drag signal of `widget`: each found one is blocked
// so that the next search finds another, then all are unblocked again.
guint drag_handlers(GtkWidget* widget, const char* signal) {
  // The drag signals are declared by GtkWidget itself, so the lookup uses that type, whatever the
  // widget's own class is.
  guint id = g_signal_lookup(signal, GTK_TYPE_WIDGET);
  std::vector<gulong> found;
  // Only the signal id and the unblocked state take part in the match; the null closure, function
  // and data are ignored. A handler id of 0 means that no more are found and ends the loop.
  // Handlers that were blocked beforehand are neither counted nor unblocked afterwards, since only
  // the ids collected here are touched.
  while (gulong h = g_signal_handler_find(widget, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED), id,
                                          0, nullptr, nullptr, nullptr)) {
    g_signal_handler_block(widget, h);
    found.push_back(h);
  }
  for (gulong h : found) g_signal_handler_unblock(widget, h);
  return static_cast<guint>(found.size());
}

TEST(WebView, NativeDropHandlerOnlyWhenAsked) {
  int code = run_app(webview_context(), {}, [&](fw::AppHandle app) {
    // What the engine itself connects, in a web view of our own.
    json reference;
    auto probe = app.create_window(blank_window("probe"));
    ASSERT_TRUE(probe);
    ASSERT_TRUE(probe->with_webview([&reference](WebKitWebView* ours) {
      // A new widget has a floating reference. Sinking it makes this code the owner, so the view,
      // which is never put into a window, lives until the destroy and unref below. It shares the
      // probe's web context.
      GtkWidget* plain = GTK_WIDGET(g_object_ref_sink(
          g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_view_get_context(ours), nullptr)));
      for (const char* signal : {"drag-data-received", "drag-drop", "drag-motion", "drag-leave"})
        reference[signal] = drag_handlers(plain, signal);
      gtk_widget_destroy(plain);
      g_object_unref(plain);
    }));
    for (bool on : {true, false}) {
      SCOPED_TRACE(on ? "on" : "off");
      auto s = blank_window(on ? "with-drop" : "without-drop");
      s.drag_drop_handler = on;
      auto w = app.create_window(s);
      ASSERT_TRUE(w) << w.error();
      json handlers;
      ASSERT_TRUE(w->with_webview([&handlers](WebKitWebView* view) {
        for (const char* signal : {"drag-data-received", "drag-drop", "drag-motion", "drag-leave"})
          handlers[signal] = drag_handlers(GTK_WIDGET(view), signal);
      }));
      // The engine's own handler counts are measured, not written down, so the test does not
      // depend on how many it connects. With the switch on, exactly one more is expected on
      // "drag-data-received" and none on the other three; with it off, all four must equal the
      // reference.
      json expected = reference;
      if (on) expected["drag-data-received"] = reference["drag-data-received"].get<guint>() + 1;
      EXPECT_EQ(handlers, expected);
    }
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST(WebView, ClearingWebsiteDataEmptiesTheStore) {
  int code = run_app(webview_context(), {}, [&](fw::AppHandle app) {
    auto w = app.create_window(blank_window("main"));
    ASSERT_TRUE(w) << w.error();
    ASSERT_TRUE(load_html(*w, "<!doctype html><p>one</p>", kGrantedBase));
    // Local storage belongs to an origin, so the loads in this test all use the same base address;
    // another one would show an empty store without any clearing.
    ASSERT_TRUE(run_js(*w, "localStorage.setItem('k', 'kept'); return true;"));
    // Kept from one document to the next until it is cleared.
    ASSERT_TRUE(load_html(*w, "<!doctype html><p>two</p>", kGrantedBase));
    EXPECT_EQ(run_js(*w, "return localStorage.getItem('k');").value_or(nullptr), "kept");
    ASSERT_TRUE(w->clear_all_browsing_data());
    // The data may still be there when the clearing call returns, so each attempt loads a fresh
    // document and reads again. A failed script gives no value and counts as "not yet"; only a
    // real null, which getItem returns for an absent key, ends the wait.
    bool cleared = wait_until([&] {
      if (!load_html(*w, "<!doctype html><p>three</p>", kGrantedBase)) return false;
      auto v = run_js(*w, "return localStorage.getItem('k');");
      return v && v->is_null();
    });
    EXPECT_TRUE(cleared);
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST(WebView, NavigateAndAskTheCurrentAddress) {
  int code = run_app(webview_context(), {}, [&](fw::AppHandle app) {
    auto w = app.create_window(blank_window("main"));
    ASSERT_TRUE(w) << w.error();
    auto target = fw::url::parse(fw::assets::page_uri("second.html"));
    ASSERT_TRUE(target);
    ASSERT_TRUE(w->navigate(*target));
    // The window starts blank, so this text can only come from the navigation. Waiting for it
    // keeps current_url() from being asked too early.
    ASSERT_TRUE(wait_for_mark(*w, "second page"));
    auto now = w->current_url();
    ASSERT_TRUE(now) << now.error();
    EXPECT_EQ(now->href(), target->href());
    ASSERT_TRUE(w->close());
    // Closing takes effect some time after close() returns. The calls below must meet a window
    // that is really gone, where the handle answers with an error.
    ASSERT_TRUE(wait_until([&] { return !w->is_alive(); }));
    auto late = w->navigate(*target);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "the window has been closed");
    EXPECT_FALSE(w->clear_all_browsing_data());
    EXPECT_FALSE(w->current_url());
  });
  EXPECT_EQ(code, 0);
}

TEST(WebView, OperationsOnTheGtkThreadRunAtOnce) {
  fw::AppBuilder builder;
  std::atomic<bool> ran_inside{false};
  // The body runs inside setup, not through run_app, because it has to be on the GTK thread
  // already. Work that was merely queued for the loop would leave `ran` false at the point where
  // it is read.
  builder.setup([&](fw::AppHandle& app) -> std::expected<void, std::string> {
    auto w = app.create_window(blank_window("main"));
    if (!w) return std::unexpected(w.error());
    bool ran = false;
    auto r = w->with_webview([&ran](WebKitWebView* view) { ran = view != nullptr; });
    ran_inside = r.has_value() && ran;
    (void)app.request_exit(0);
    return {};
  });
  auto app = std::move(builder).build(webview_context());
  ASSERT_TRUE(app) << app.error();
  EXPECT_EQ(app->run(), 0);
  EXPECT_TRUE(ran_inside);
}

// Website data lives under the application's identifier, cookies included,
// so a second start finds what the first one stored.
TEST(WebView, CookiesOutliveTheApplication) {
  // Both starts must use the same identifier, as it names the directory that the cookies are kept
  // in.
  auto with_id = [] {
    auto ctx = webview_context();
    ctx.config.identifier = "io.fwtest.cookies";
    return ctx;
  };
  int first = run_app(with_id(), {}, [&](fw::AppHandle app) {
    auto w = app.create_window(blank_window("main"));
    ASSERT_TRUE(w) << w.error();
    ASSERT_TRUE(load_html(*w, "<!doctype html><p>one</p>", kGrantedBase));
    // The max-age makes this a persistent cookie. Without it the cookie would last only for the
    // session and end with the first run.
    ASSERT_TRUE(run_js(*w, "document.cookie = 'kept=yes; max-age=3600; secure'; return document.cookie;"));
    (void)app.request_exit(0);
  });
  ASSERT_EQ(first, 0);
  std::string file = std::string(g_get_user_data_dir()) + "/io.fwtest.cookies/cookies.sqlite";
  EXPECT_TRUE(g_file_test(file.c_str(), G_FILE_TEST_EXISTS)) << file;
  int second = run_app(with_id(), {}, [&](fw::AppHandle app) {
    auto w = app.create_window(blank_window("main"));
    ASSERT_TRUE(w) << w.error();
    ASSERT_TRUE(load_html(*w, "<!doctype html><p>two</p>", kGrantedBase));
    auto cookie = run_js(*w, "return document.cookie;");
    ASSERT_TRUE(cookie) << cookie.error();
    // The second run never sets the cookie, so the value can only have come from the store.
    // Attributes such as max-age are not part of what document.cookie returns.
    EXPECT_EQ(*cookie, "kept=yes");
    (void)app.request_exit(0);
  });
  EXPECT_EQ(second, 0);
}
