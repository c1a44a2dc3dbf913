// Window control operations and sizes; panel window labels and sizes.
#include <gtest/gtest.h>

#include <string>

#include "src/panel_windows/panel_window_rules.hpp"
#include "src/window_ctl/window_ctl_rules.hpp"

namespace vorlu::shell {
namespace {

// Checks the rules behind two kinds of window request: control operations with their sizes, and
// panel windows with their labels and sizes. Both size rules fill a missing side with 1280 or 800
// and share the upper limits 7680 and 4320, but their lower limits differ. Control sizes are
// limited in two separate calls, panel sizes in one. No window is opened; plain values go in and
// come out.
TEST(WindowCtlRules, OpNamesMatchExactly) {
  struct Case {
    std::string op;
    std::optional<WindowOp> expected;
  };
  // Names are compared byte for byte: another case, an outer blank or another spelling gives
  // nullopt.
  const Case cases[] = {
      {"size", WindowOp::Size},         {"close", WindowOp::Close},
      {"front", WindowOp::Front},       {"framed", WindowOp::Framed},
      {"frameless", WindowOp::Frameless}, {"maximize", WindowOp::Maximize},
      {"fullscreen", WindowOp::Fullscreen}, {"Size", std::nullopt},
      {" size", std::nullopt},          {"size ", std::nullopt},
      {"", std::nullopt},               {"FULLSCREEN", std::nullopt},
      {"maximise", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("op: [" + c.op + "]");
    EXPECT_EQ(parse_window_op(c.op), c.expected);
  }
}

TEST(WindowCtlRules, SizeDefaultsThenRaisedThenLowered) {
  struct Case {
    std::optional<double> w, h;
    // The raised pair is expected after the first step, the final pair after the second.
    double raised_w, raised_h, final_w, final_h;
  };
  // Each side is treated by itself, so a missing width takes 1280 while the given height of 600
  // stays. 10000 passes the first step unchanged and becomes 7680 or 4320 only in the second.
  // Fractions within the limits are kept.
  const Case cases[] = {
      {std::nullopt, std::nullopt, 1280, 800, 1280, 800},
      {100, 100, 320, 240, 320, 240},
      {10000, 10000, 10000, 10000, 7680, 4320},
      {-5, 500, 320, 500, 320, 500},
      {1000.5, 600.25, 1000.5, 600.25, 1000.5, 600.25},
      {std::nullopt, 600, 1280, 600, 1280, 600},
      {700, std::nullopt, 700, 800, 700, 800},
      {320, 240, 320, 240, 320, 240},
      {7680.5, 4320.5, 7680.5, 4320.5, 7680, 4320},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w.value_or(-1) << " x " << c.h.value_or(-1));
    WindowCtlSize raised = window_ctl_raised_size(c.w, c.h);
    EXPECT_EQ(raised.width, c.raised_w);
    EXPECT_EQ(raised.height, c.raised_h);
    // Takes the result of the first step, since lowering alone would leave a width of 100 below
    // the minimum.
    WindowCtlSize lowered = window_ctl_lowered_size(raised);
    EXPECT_EQ(lowered.width, c.final_w);
    EXPECT_EQ(lowered.height, c.final_h);
  }
}

TEST(PanelWindowRules, LabelKeepsAsciiLettersDigitsDashUnderscore) {
  struct Case {
    std::optional<std::string> label;
    std::string expected;
  };
  // Other characters are dropped, not replaced, and a label with nothing left becomes
  // "vorlu-game", as a missing one does. The limit of 48 counts kept characters only: 47 letters,
  // a dropped "é" and "zz" give 47 letters and one "z". The explicit length of 8 carries the NUL
  // and what follows it into the string.
  const Case cases[] = {
      {std::nullopt, "vorlu-game"},
      {"", "vorlu-game"},
      {"   ", "vorlu-game"},
      {" !@#$%^&*().,", "vorlu-game"},
      {"main", "main"},
      {"private-chess", "private-chess"},
      {"Private Chess 2", "PrivateChess2"},
      {"café_table-1", "caf_table-1"},
      {"ورلو", "vorlu-game"},
      {"a/b\\c:d", "abcd"},
      {"vorlu-battle-42", "vorlu-battle-42"},
      {std::string(60, 'x'), std::string(48, 'x')},
      {std::string(47, 'y') + "é" + "zz", std::string(47, 'y') + "z"},
      {std::string("pri\0vate", 8), "private"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("label: [" + c.label.value_or("(none)") + "]");
    // Passes a missing label on as missing instead of as empty text; the view points into the row,
    // which outlives the call.
    auto given = c.label ? std::optional<std::string_view>(*c.label) : std::nullopt;
    EXPECT_EQ(sanitize_window_label(given), c.expected);
  }
}

TEST(PanelWindowRules, SizeClampedToPanelRange) {
  struct Case {
    std::optional<double> w, h;
    double width, height;
  };
  // The lower limits are 480 and 360 here, against 320 and 240 for the control sizes, and negative
  // values are raised to them too.
  const Case cases[] = {
      {std::nullopt, std::nullopt, 1280, 800},
      {100, 100, 480, 360},
      {9000, 9000, 7680, 4320},
      {-1, -1, 480, 360},
      {640.5, 480.75, 640.5, 480.75},
      {std::nullopt, 9000, 1280, 4320},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w.value_or(-1) << " x " << c.h.value_or(-1));
    PanelWindowSize size = panel_window_size(c.w, c.h);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
  }
}

}  // namespace
}  // namespace vorlu::shell
