// Window operations observed on real windows under Xvfb with a window
// manager: sizes, minimum size, maximize, full screen, decorations, focus,
// visibility, title, centring, closing, labels and window events.
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "tests/support/fw_harness.hpp"

using namespace fwtest;

namespace {

// Only the product name is set; the windows in these tests need no packaged pages or commands.
fw::AppContext plain_context() {
  fw::AppContext ctx;
  ctx.config.product_name = "window-test";
  return ctx;
}

// Collects the events of one window. The mutex lets the handler add events while the test body,
// possibly on another thread, asks about them. The queries return copies or a plain answer, so no
// reference into `seen` outlives the lock.
struct Events {
  std::mutex m;
  std::vector<fw::WindowEvent> seen;
  // The handler captures `this`, so the object must outlive every window it is registered on.
  fw::WindowEventHandler handler() {
    return [this](const fw::WindowEvent& e) {
      std::lock_guard lock(m);
      seen.push_back(e);
    };
  }
  bool has(fw::WindowEventKind kind) {
    std::lock_guard lock(m);
    return std::any_of(seen.begin(), seen.end(), [kind](auto& e) { return e.kind == kind; });
  }
  std::vector<fw::WindowEventKind> kinds() {
    std::lock_guard lock(m);
    std::vector<fw::WindowEventKind> out;
    for (auto& e : seen) out.push_back(e.kind);
    return out;
  }
  std::optional<fw::WindowEvent> last(fw::WindowEventKind kind) {
    std::lock_guard lock(m);
    // Searches from the back, since a window can report several sizes on its way to the final one
    // and only the newest counts.
    for (auto it = seen.rbegin(); it != seen.rend(); ++it)
      if (it->kind == kind) return *it;
    return std::nullopt;
  }
};

// Sizes settle some time after a request, so this polls. A failed query counts as "not yet", and
// the comparison is exact because the expected sizes are whole pixels.
bool inner_size_is(const fw::WindowHandle& w, double width, double height) {
  return wait_until([&] {
    auto s = w.inner_size();
    return s && s->width == width && s->height == height;
  });
}

// Used for failure messages. It reads the size anew, so it shows the state after the wait has
// given up, or the error text if the window cannot be asked.
std::string describe(const fw::WindowHandle& w) {
  auto s = w.inner_size();
  return s ? std::to_string(s->width) + "x" + std::to_string(s->height) : s.error();
}

}  // namespace

TEST(Window, InnerSizeAndMinimumAreLogicalPixels) {
  int code = run_app(plain_context(), {}, [&](fw::AppHandle app) {
    auto s = blank_window("main");
    s.width = 640;
    s.height = 480;
    s.min_size = std::pair{480.0, 360.0};
    auto w = app.create_window(s);
    ASSERT_TRUE(w) << w.error();
    EXPECT_TRUE(inner_size_is(*w, 640, 480)) << describe(*w);
    // The minimum applies to each axis by itself: 1000 x 300 keeps its width and becomes 1000 x
    // 360. Fractions are rounded to the nearest pixel: 600.4 x 400.6 becomes 600 x 401, where
    // cutting off would give 400.
    struct Case {
      double w, h, expect_w, expect_h;
    } cases[] = {{800, 500, 800, 500}, {100, 100, 480, 360}, {1000, 300, 1000, 360}, {600.4, 400.6, 600, 401}};
    // The cases run one after another on the same window, and each expected size differs from the
    // one before (640 x 480, 800 x 500, 480 x 360, 1000 x 360, 600 x 401). A call that did nothing
    // would therefore be noticed.
    for (auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
      ASSERT_TRUE(w->set_inner_size(c.w, c.h));
      EXPECT_TRUE(inner_size_is(*w, c.expect_w, c.expect_h)) << describe(*w);
    }
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST(Window, MaximizeFullscreenAndBack) {
  int code = run_app(plain_context(), {}, [&](fw::AppHandle app) {
    auto s = blank_window("main");
    s.width = 500;
    s.height = 400;
    auto w = app.create_window(s);
    ASSERT_TRUE(w) << w.error();
    ASSERT_TRUE(inner_size_is(*w, 500, 400)) << describe(*w);
    ASSERT_TRUE(w->maximize());
    // The fallback in value_or is the opposite of what is awaited, here and in the other checks,
    // so a failed query never passes for success.
    EXPECT_TRUE(wait_until([&] { return w->is_maximized().value_or(false); }));
    // The exact maximized size depends on the frame the window manager adds, so only a lower bound
    // is used. It lies well above the 500 the window started with.
    EXPECT_TRUE(wait_until([&] { return w->inner_size() && w->inner_size()->width > 1000; })) << describe(*w);
    ASSERT_TRUE(w->unmaximize());
    EXPECT_TRUE(wait_until([&] { return !w->is_maximized().value_or(true); }));
    EXPECT_TRUE(inner_size_is(*w, 500, 400)) << describe(*w);

    ASSERT_TRUE(w->set_fullscreen(true));
    EXPECT_TRUE(wait_until([&] { return w->is_fullscreen().value_or(false); }));
    // Full screen has no frame, so the inner size must match the whole 1280 x 800 screen exactly.
    EXPECT_TRUE(inner_size_is(*w, 1280, 800)) << describe(*w);
    ASSERT_TRUE(w->set_fullscreen(false));
    EXPECT_TRUE(wait_until([&] { return !w->is_fullscreen().value_or(true); }));
    EXPECT_TRUE(inner_size_is(*w, 500, 400)) << describe(*w);

    ASSERT_TRUE(w->toggle_maximize());
    // The second toggle depends on the state the first one leaves. Without this wait it could
    // still see the window as not maximized.
    EXPECT_TRUE(wait_until([&] { return w->is_maximized().value_or(false); }));
    ASSERT_TRUE(w->toggle_maximize());
    EXPECT_TRUE(wait_until([&] { return !w->is_maximized().value_or(true); }));
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST(Window, CreatedWithTheirSettings) {
  int code = run_app(plain_context(), {}, [&](fw::AppHandle app) {
    auto big = blank_window("main");
    big.width = 1280;
    big.height = 800;
    big.maximized = true;
    big.title = "Knowledge Base";
    auto m = app.create_window(big);
    ASSERT_TRUE(m) << m.error();
    EXPECT_TRUE(wait_until([&] { return m->is_maximized().value_or(false); }));
    EXPECT_EQ(m->title().value_or(""), "Knowledge Base");
    EXPECT_TRUE(m->is_visible().value_or(false));
    EXPECT_TRUE(m->is_decorated().value_or(false));
    EXPECT_TRUE(m->is_resizable().value_or(false));

    auto bare = blank_window("bare");
    bare.decorations = false;
    // Created hidden, so that the first show() below is a real change and not a repeat of the
    // state at creation.
    bare.visible = false;
    bare.resizable = false;
    auto b = app.create_window(bare);
    ASSERT_TRUE(b) << b.error();
    EXPECT_FALSE(b->is_decorated().value_or(true));
    EXPECT_FALSE(b->is_visible().value_or(true));
    EXPECT_FALSE(b->is_resizable().value_or(true));
    ASSERT_TRUE(b->show());
    // Visibility, decorations and title are read back at once, without polling, so the new value
    // has to be in place when the call returns. Maximizing above is polled instead.
    EXPECT_TRUE(b->is_visible().value_or(false));
    ASSERT_TRUE(b->set_decorations(true));
    EXPECT_TRUE(b->is_decorated().value_or(false));
    ASSERT_TRUE(b->set_title("renamed"));
    EXPECT_EQ(b->title().value_or(""), "renamed");
    ASSERT_TRUE(b->hide());
    EXPECT_FALSE(b->is_visible().value_or(true));
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST(Window, FocusMovesBetweenWindowsAndIsReported) {
  Events ea, eb;  // outlive the run: windows still report while the loop ends
  int code = run_app(plain_context(), {}, [&](fw::AppHandle app) {
    auto a = app.create_window(blank_window("a"));
    ASSERT_TRUE(a) << a.error();
    ASSERT_TRUE(a->on_window_event(ea.handler()));
    auto b = app.create_window(blank_window("b"));
    ASSERT_TRUE(b) << b.error();
    ASSERT_TRUE(b->on_window_event(eb.handler()));
    // The newest window is expected to get the focus. Waiting for that first makes the focus()
    // call below a real move, and it means that b has a focus to lose.
    EXPECT_TRUE(wait_until([&] { return b->is_focused().value_or(false); }));
    ASSERT_TRUE(a->focus());
    EXPECT_TRUE(wait_until([&] { return a->is_focused().value_or(false); }));
    EXPECT_TRUE(wait_until([&] { return !b->is_focused().value_or(true); }));
    EXPECT_TRUE(wait_until([&] { return ea.has(fw::WindowEventKind::Focused); }));
    EXPECT_TRUE(wait_until([&] { return eb.has(fw::WindowEventKind::Unfocused); }));
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST(Window, ResizeMoveAndCentreAreReported) {
  Events ev;  // outlives the run: windows still report while the loop ends
  int code = run_app(plain_context(), {}, [&](fw::AppHandle app) {
    auto s = blank_window("main");
    s.width = 500;
    s.height = 400;
    auto w = app.create_window(s);
    ASSERT_TRUE(w) << w.error();
    ASSERT_TRUE(w->on_window_event(ev.handler()));
    ASSERT_TRUE(inner_size_is(*w, 500, 400));
    // The window manager has framed it (a title bar above the inner area).
    ASSERT_TRUE(wait_until([&] { return w->outer_size() && w->outer_size()->height > 400; }));
    ASSERT_TRUE(w->set_inner_size(400, 300));
    // Called right after the resize, without waiting, so the centre has to come out right for the
    // new size and not for the old 500 x 400.
    ASSERT_TRUE(w->center());
    // The newest resize event has to carry the requested inner size; earlier ones may hold other
    // sizes.
    EXPECT_TRUE(wait_until([&] {
      auto r = ev.last(fw::WindowEventKind::Resized);
      return r && r->width == 400 && r->height == 300;
    }));
    // Centred on the 1280 x 800 screen. When the machine is busy the window
    // manager may report its frame only after the move was computed, so the
    // centre may be off by up to half the frame's thickness, never more.
    EXPECT_TRUE(wait_until([&] {
      auto pos = w->outer_position();
      auto size = w->outer_size();
      auto inner = w->inner_size();
      // Any failed reading means trying again, since position and sizes are fetched by separate
      // calls.
      if (!pos || !size || !inner) return false;
      // The frame is the outer size minus the inner one, kept at zero or above in case the two
      // were read at different moments. With a title bar of 24 pixels the outer height is 324, and
      // the vertical centre may be off by 2 + 12 = 14 pixels.
      double frame_w = std::max(0.0, size->width - inner->width);
      double frame_h = std::max(0.0, size->height - inner->height);
      double cx = pos->x + size->width / 2.0, cy = pos->y + size->height / 2.0;
      return std::abs(cx - 640) <= 2 + frame_w / 2 && std::abs(cy - 400) <= 2 + frame_h / 2;
    })) << "outer " << w->outer_position()->x << "," << w->outer_position()->y << " " << w->outer_size()->width
        << "x" << w->outer_size()->height;
    EXPECT_TRUE(ev.has(fw::WindowEventKind::Moved));
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST(Window, LabelsAreUniqueAndFreedWhenTheWindowCloses) {
  Events ev;  // outlives the run: windows still report while the loop ends
  int code = run_app(plain_context(), {}, [&](fw::AppHandle app) {
    // Stays open throughout, so closing "main" never leaves the application without a window.
    auto keep = app.create_window(blank_window("keep"));
    ASSERT_TRUE(keep) << keep.error();
    auto w = app.create_window(blank_window("main"));
    ASSERT_TRUE(w) << w.error();
    ASSERT_TRUE(w->on_window_event(ev.handler()));

    auto again = app.create_window(blank_window("main"));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "a window with the label \"main\" already exists");
    // The empty label, a space, a dot and a letter outside ASCII are each refused with the same
    // kind of message.
    for (const char* bad : {"", "with space", "dot.ted", "é"}) {
      SCOPED_TRACE(bad);
      auto r = app.create_window(blank_window(bad));
      ASSERT_FALSE(r);
      EXPECT_NE(r.error().find("invalid window label"), std::string::npos) << r.error();
    }
    ASSERT_TRUE(app.get_window("main"));
    EXPECT_EQ(app.get_window("main")->label(), "main");
    // Labels are compared with regard to case.
    EXPECT_FALSE(app.get_window("Main"));
    // Five creations were refused above, one duplicate and four bad labels. The count shows that
    // none of them left a window behind.
    EXPECT_EQ(app.windows().size(), 2u);

    ASSERT_TRUE(w->close());
    EXPECT_TRUE(wait_until([&] { return !w->is_alive(); }));
    // Waited for separately, because the handle can already report the window as gone before the
    // event has arrived.
    EXPECT_TRUE(wait_until([&] { return ev.has(fw::WindowEventKind::Destroyed); }));
    auto kinds = ev.kinds();
    auto close_at = std::find(kinds.begin(), kinds.end(), fw::WindowEventKind::CloseRequested);
    auto gone_at = std::find(kinds.begin(), kinds.end(), fw::WindowEventKind::Destroyed);
    // This also fails if no close request was reported at all: close_at is then the end of the
    // list, which cannot lie before gone_at. Both iterators point into a copy, so events that
    // still arrive cannot invalidate them.
    EXPECT_TRUE(close_at < gone_at) << "close request not reported before the end";
    EXPECT_FALSE(app.get_window("main"));
    auto op = w->set_title("gone");
    ASSERT_FALSE(op);
    EXPECT_EQ(op.error(), "the window has been closed");
    EXPECT_FALSE(w->current_url());

    // The label is free again once the window is gone, although the old handle `w` still exists.
    auto reused = app.create_window(blank_window("main"));
    EXPECT_TRUE(reused) << (reused ? "" : reused.error());
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}
