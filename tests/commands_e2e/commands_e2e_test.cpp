// The shell's page commands end to end: the real program in a real window
// under Xvfb with a window manager, its pages served by the test's HTTPS
// server on the platform's test host and driven step by step.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "config/build_settings.hpp"
#include "page_driver.hpp"
#include "shell_process.hpp"
#include "src/update/installer_signature.hpp"
#include "tests/support/base64.hpp"
#include "tests/support/shell_process.hpp"

namespace vorlu::e2e {
namespace {

namespace fs = std::filesystem;
using vorlu::test::base64;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kMainTitle = "Knowledge Base";
// Must stay above kPanelUrl: both are set at program start in the order of their definitions, and
// kPanelUrl reads this one.
const std::string kOrigin = "https://" + std::string(config::build::platform_host);
// What a private panel window finds in __VL_PANEL_URL. The main window finds the address the shell
// was started with there instead.
const std::string kPanelUrl = kOrigin + "/app/kb?standalone=1&sv=1.1.0.11";

// Gives an empty string when the file cannot be opened, so a missing file shows up as empty text
// and not as an error of its own.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ShellE2E : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp leaves out the test body, but TearDown still runs, so it has to cope with a
    // shell and a server that were never started.
    if (!std::getenv("VORLU_ISOLATED_INSIDE")) GTEST_SKIP() << "runs only inside tests/support/run-isolated.sh";
    world_ = std::getenv("VORLU_TEST_WORLD") ? fs::path(std::getenv("VORLU_TEST_WORLD")) : fs::temp_directory_path();
    bin_ = world_ / ("bin-" + std::to_string(counter_++));
    fs::create_directories(bin_);
    for (const char* path : {"/app/kb/e2e", "/app/kb/child", "/app/kb/panel", "/app/kb/other"})
      driver_.serve_page(path);
    ASSERT_TRUE(server_.start()) << server_.error();
  }
  void TearDown() override {
    // The shell goes first: its pages stop polling before the driver and the server shut down, and
    // what it wrote to standard error can then be printed.
    shell_.terminate();
    if (HasFailure() && shell_.pid() > 0)
      std::fprintf(stderr, "--- the shell's standard error ---\n%s\n", shell_.stderr_bytes().c_str());
    big_display_.stop();
    // Second instances are processes of their own. SIGKILL ends one that has not yet heeded the
    // SIGTERM its test sent; the result is ignored because it may already be gone.
    for (pid_t pid : extra_pids_) kill(pid, SIGKILL);
    // Wakes the polls that still wait inside the driver, so the server does not have to sit out
    // their time limit when it stops.
    driver_.shut_down();
    server_.stop();
  }

  // A stand-in program on the shell's PATH that records its arguments.
  void stand_in(const std::string& name) {
    fs::path script = bin_ / name;
    // The script writes one argument per line. It resets PATH so that date and mv are the system's
    // own. The time in nanoseconds gives each run its own file, and the rename from .tmp to .log
    // makes a record appear only once it is complete.
    std::ofstream(script) << "#!/bin/sh\nPATH=/usr/bin:/bin\nf=\"" << (bin_ / name).string()
                          << ".$(date +%s%N)\"\n{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$f.tmp\"\n"
                          << "mv \"$f.tmp\" \"$f.log\"\n";
    // A file made by ofstream is not executable. The stream above was a temporary and is already
    // closed here, which matters because Linux refuses to run a file that is still open for
    // writing.
    fs::permissions(script, fs::perms(0755));
  }
  std::vector<std::string> records_of(const std::string& name) {
    std::vector<std::string> out;
    // The dot after the name leaves out the script itself, and the extension leaves out records
    // still being written. The directory gives no fixed order, so callers must not read the order
    // of the runs from the result.
    for (const auto& e : fs::directory_iterator(bin_))
      if (e.path().filename().string().starts_with(name + ".") && e.path().extension() == ".log")
        out.push_back(read_text(e.path()));
    return out;
  }

  void start_shell(const std::string& start = "/app/kb/e2e?w=main") {
    std::string path = bin_.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    ASSERT_TRUE(shell_.start({kOrigin + start}, {{"VORLU_SHARED_SIGNIN", "0"}, {"PATH", path}})) << shell_.error();
    // Waits for the page name "main", so another start address must carry w=main or no "w" at all,
    // which the driver also takes as main.
    ASSERT_TRUE(driver_.wait_until_ready("main", 60s)) << "the main window's page never loaded";
  }

  // Always hands back a result, so callers can read it without a check: a page that stays silent
  // for the driver's 20 seconds is recorded as a failure and becomes a refused result with the
  // text "(no answer)".
  StepResult call(const std::string& who, const std::string& command, json args = json::object()) {
    auto r = driver_.invoke(who, command, std::move(args));
    EXPECT_TRUE(r) << command << ": no answer from page " << who;
    return r.value_or(StepResult{false, {}, "(no answer)"});
  }
  // A script that fails or gets no answer is recorded as a failure and yields null, which then
  // also fails the caller's comparison with a real value.
  json value(const std::string& who, const std::string& expression) {
    auto r = driver_.eval(who, expression);
    EXPECT_TRUE(r && r->ok) << expression << ": " << (r ? r->error : "no answer");
    return r && r->ok ? r->value : json();
  }

  // Static because the test library builds a new fixture object for each test; a plain member
  // would start at 0 every time.
  static inline int counter_ = 0;
  fs::path world_, bin_;
  // Declared before the driver, which registers its handlers on the server in its constructor and
  // keeps a reference to it until it is destroyed.
  test::HttpsServer server_;
  PageDriver driver_{server_};
  BigDisplay big_display_;  // declared before the shell: stopped after it
  test::ShellChild shell_;
  std::vector<pid_t> extra_pids_;
};

// For commands that return nothing. The driver page turns an undefined result into null, so both
// forms pass here.
void expect_null(const StepResult& r, const std::string& what) {
  EXPECT_TRUE(r.ok) << what << ": " << r.error;
  if (r.ok) {
    EXPECT_TRUE(r.value.is_null()) << what << ": " << r.value.dump();
  }
}
// Compares the whole rejection text. A reply that succeeded has an empty error, so both checks
// fail and the first one prints the value.
void expect_error(const StepResult& r, const std::string& text, const std::string& what) {
  EXPECT_FALSE(r.ok) << what << ": replied " << r.value.dump();
  EXPECT_EQ(r.error, text) << what;
}

TEST_F(ShellE2E, GateReadyAndNamesTheDispatcherDoesNotTake) {
  start_shell();
  expect_null(call("main", "vorlu_gate_open"), "gate_open");
  expect_null(call("main", "vorlu_gate_show"), "gate_show");
  expect_null(call("main", "vorlu_app_ready"), "app_ready");
  // These names pass the permission check but have no handler, so the text is "not found" and
  // differs from the permission refusals below.
  for (const char* name : {"oriv_devtools", "oriv_private_window", "oriv_set_options"})
    expect_error(call("main", name), std::string("Command ") + name + " not found", name);
  // Not in the capability tables: refused before the dispatcher is asked.
  expect_error(call("main", "TTS_STOP"), "Command TTS_STOP not allowed by ACL", "capitals");
  // The name is matched as it stands, without trimming. The two blanks in the expected text are
  // the command's own trailing one and the one that separates the words.
  expect_error(call("main", "tts_stop "), "Command tts_stop  not allowed by ACL", "trailing blank");
  EXPECT_EQ(value("main", "window.__VL_PANEL_URL"), kOrigin + "/app/kb/e2e?w=main");
}

TEST_F(ShellE2E, SpeechThroughTheStandInTool) {
  // In place before the shell starts, so the tool is found at whatever moment the shell looks for
  // it.
  stand_in("spd-say");
  start_shell();
  auto available = call("main", "tts_available");
  ASSERT_TRUE(available.ok) << available.error;
  EXPECT_EQ(available.value, true);
  expect_null(call("main", "tts_speak", {{"text", "salam"}, {"lang", "fa-IR"}, {"rate", 1.5}}), "speak");
  // One speak command runs the tool twice, so two records are awaited: one run with -C alone and
  // one with the text.
  ASSERT_TRUE(eventually([&] { return records_of("spd-say").size() >= 2; }));
  auto records = records_of("spd-say");
  std::sort(records.begin(), records.end());
  EXPECT_NE(std::find(records.begin(), records.end(), "-C\n"), records.end());
  // The rate 1.5 arrives as 50 and the tag fa-IR is cut to fa. The text follows "--", so words
  // that begin with a dash are not read as options.
  EXPECT_NE(std::find(records.begin(), records.end(), "-r\n50\n-l\nfa\n--\nsalam\n"), records.end());
  // A rate given as text is refused and not ignored. Just the refusal is checked, not its wording.
  auto refused = call("main", "tts_speak", {{"text", "x"}, {"rate", "fast"}});
  EXPECT_FALSE(refused.ok);
  expect_null(call("main", "tts_stop"), "stop");
}

TEST_F(ShellE2E, SecondInstanceGetsTheNormalisedAddress) {
  start_shell();
  expect_error(call("main", "vorlu_open_app_window", {{"url", "/app/kb"}}), "bad address", "relative");
  // The host is right here and only the scheme is wrong, yet the refusal has the same text as for
  // another host. The relative address above fails earlier, as no address at all.
  expect_error(call("main", "vorlu_open_app_window", {{"url", "http://" + std::string(config::build::platform_host) + "/app/kb"}}),
               "foreign host refused", "http");
  expect_error(call("main", "vorlu_open_app_window", {{"url", "https://other.test/app/kb"}}), "foreign host refused",
               "other host");
  auto missing = call("main", "vorlu_open_app_window");
  EXPECT_FALSE(missing.ok);

  std::string host_upper = config::build::platform_host.data();
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold.
  for (char& c : host_upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Three things must be normalised: HTTPS becomes https, the host becomes lower case, and "/./"
  // disappears, so /app/kb/./child?w=child arrives as /app/kb/child?w=child with its query kept.
  expect_null(call("main", "vorlu_open_app_window", {{"url", "HTTPS://" + host_upper + "/app/kb/./child?w=child"}}),
              "good address");
  // The second instance opens its own main window on the normalised address.
  EXPECT_TRUE(driver_.wait_until_ready("child", 60s));
  auto request = server_.wait_for_request("/app/kb/child", 10s);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->target, "/app/kb/child?w=child");
  // The path is resolved through symbolic links so that it can equal the one in the child's
  // command line. VORLU_BUILD_DIR must be set.
  std::string exe = fs::canonical(fs::path(std::getenv("VORLU_BUILD_DIR")) / "vorlu-kb");
  auto pids = processes_with_cmdline({exe, kOrigin + "/app/kb/child?w=child"});
  ASSERT_EQ(pids.size(), 1u) << "the child's command line is the executable and the normalised address";
  // Kept for TearDown, which kills the instance if the SIGTERM below is not enough.
  extra_pids_ = pids;
  kill(pids[0], SIGTERM);
}

TEST_F(ShellE2E, WindowControlSizesInAPanelWindow) {
  // Panel windows have no minimum size, so the command's own clamps show.
  ASSERT_TRUE(big_display_.start(7800, 4500));
  start_shell();
  // The label must begin with "private-": a window with the default label may not call commands,
  // so it could not resize itself.
  expect_null(call("main", "vorlu_open_window", {{"url", kOrigin + "/app/kb/panel?w=w"}, {"label", "private-w"}}),
              "open");
  ASSERT_TRUE(driver_.wait_until_ready("w", 60s));
  auto inner = [&] { return value("w", "[window.innerWidth, window.innerHeight]"); };
  struct SizeCase {
    std::string name;
    json args;
    std::vector<json> expected;  // any of these
  };
  // A missing or null side falls back to 1280 or 800, and each side is clamped by itself to 320 to
  // 7680 and 240 to 4320. So -50 by 400 gives 320 by 400, and 10000 by 10000 gives 7680 by 4320,
  // which the 7800 by 4500 display can hold. Each case expects another size than the case before
  // it, so a call without effect is noticed; keep that when adding or moving cases.
  const SizeCase cases[] = {
      {"explicit", {{"op", "size"}, {"width", 700}, {"height", 500}}, {{700, 500}}},
      {"small", {{"op", "size"}, {"width", 100}, {"height", 100}}, {{320, 240}}},
      {"negative width", {{"op", "size"}, {"width", -50}, {"height", 400}}, {{320, 400}}},
      {"only height", {{"op", "size"}, {"height", 600}}, {{1280, 600}}},
      {"null width", {{"op", "size"}, {"width", nullptr}, {"height", 300}}, {{1280, 300}}},
      {"neither", {{"op", "size"}}, {{1280, 800}}},
      {"huge", {{"op", "size"}, {"width", 10000}, {"height", 10000}}, {{7680, 4320}}},
      // A fraction reaches the window unrounded; the toolkit draws whole pixels.
      {"fraction", {{"op", "size"}, {"width", 1000.5}, {"height", 600}}, {{1000, 600}, {1001, 600}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_null(call("w", "vorlu_window_ctl", c.args), c.name);
    // The reply can come before the window has its new size, so the size is read anew until it
    // matches one of the accepted pairs.
    EXPECT_TRUE(eventually([&] {
      json now = inner();
      return std::find(c.expected.begin(), c.expected.end(), now) != c.expected.end();
    })) << inner().dump();
  }
}

TEST_F(ShellE2E, WindowControlStatesOnTheMainWindow) {
  start_shell();
  auto main_window = window_named(kMainTitle);
  ASSERT_TRUE(main_window);
  auto inner = [&] { return value("main", "[window.innerWidth, window.innerHeight]"); };
  auto settles_at = [&](json expected) { return eventually([&] { return inner() == expected; }); };
  // Looks for part of the state text. "MAXIMIZED" alone matches the vertical and the horizontal
  // state, so its absence means that both are gone.
  auto state_has = [&](const char* s) { return wm_state(*main_window).find(s) != std::string::npos; };

  // The main window starts maximized; "size" leaves that state.
  EXPECT_TRUE(eventually([&] { return state_has("MAXIMIZED_VERT"); })) << wm_state(*main_window);
  expect_null(call("main", "vorlu_window_ctl", {{"op", "size"}, {"width", 700}, {"height", 500}}), "size");
  EXPECT_TRUE(eventually([&] { return !state_has("MAXIMIZED"); })) << wm_state(*main_window);
  EXPECT_TRUE(settles_at({700, 500})) << inner().dump();

  // The op is compared exactly: another case, a leading blank or an empty text is unknown and not
  // corrected.
  expect_error(call("main", "vorlu_window_ctl", {{"op", "Size"}}), "vorlu_window_ctl: unknown op", "capital");
  expect_error(call("main", "vorlu_window_ctl", {{"op", " size"}}), "vorlu_window_ctl: unknown op", "blank");
  expect_error(call("main", "vorlu_window_ctl", {{"op", ""}}), "vorlu_window_ctl: unknown op", "empty");
  auto wrong_type = call("main", "vorlu_window_ctl", {{"op", "size"}, {"width", "800"}});
  EXPECT_FALSE(wrong_type.ok);
  // A width of the wrong type fails for a reason of its own: the op "size" is valid, so the
  // refusal must not blame it.
  EXPECT_NE(wrong_type.error, "vorlu_window_ctl: unknown op");
  auto no_op = call("main", "vorlu_window_ctl", {{"width", 800}});
  EXPECT_FALSE(no_op.ok);
  // There is no event to wait for when nothing should happen; the pause gives a wrongly accepted
  // resize time to show.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(inner(), json({700, 500})) << "refused calls must leave the window alone";

  expect_null(call("main", "vorlu_window_ctl", {{"op", "fullscreen"}}), "fullscreen");
  EXPECT_TRUE(eventually([&] { return state_has("_NET_WM_STATE_FULLSCREEN"); })) << wm_state(*main_window);
  // Sizing must also leave fullscreen first, as it leaves the maximized state above and again
  // below.
  expect_null(call("main", "vorlu_window_ctl", {{"op", "size"}, {"width", 640}, {"height", 480}}), "size after fs");
  EXPECT_TRUE(eventually([&] { return !state_has("FULLSCREEN"); })) << wm_state(*main_window);
  EXPECT_TRUE(settles_at({640, 480})) << inner().dump();

  expect_null(call("main", "vorlu_window_ctl", {{"op", "maximize"}}), "maximize");
  EXPECT_TRUE(eventually([&] { return state_has("MAXIMIZED_VERT"); })) << wm_state(*main_window);
  expect_null(call("main", "vorlu_window_ctl", {{"op", "size"}, {"width", 500}, {"height", 400}}), "size after max");
  EXPECT_TRUE(eventually([&] { return !state_has("MAXIMIZED"); })) << wm_state(*main_window);
  EXPECT_TRUE(settles_at({500, 400})) << inner().dump();

  expect_null(call("main", "vorlu_window_ctl", {{"op", "frameless"}}), "frameless");
  EXPECT_TRUE(eventually([&] { return frame_extents(*main_window) == "0, 0, 0, 0"; })) << frame_extents(*main_window);
  expect_null(call("main", "vorlu_window_ctl", {{"op", "framed"}}), "framed");
  EXPECT_TRUE(eventually([&] {
    // An empty answer does not count as framed; there must be extents, and at least one of them
    // must not be 0.
    std::string e = frame_extents(*main_window);
    return !e.empty() && e != "0, 0, 0, 0";
  })) << frame_extents(*main_window);

  expect_null(call("main", "vorlu_window_ctl", {{"op", "front"}}), "front");
  EXPECT_TRUE(eventually([&] { return active_window() == *main_window; }));

  // Closing the last window ends the program with the loop's code 0.
  (void)driver_.invoke("main", "vorlu_window_ctl", {{"op", "close"}, {"width", 10}}, 5s);
  // The result of the close call is ignored, because the page may vanish before it can post one.
  // What counts is how the process ends.
  auto status = shell_.wait_exit(15s);
  ASSERT_TRUE(status) << "the shell did not end after its last window closed";
  EXPECT_EQ(status->code, 0);
}

TEST_F(ShellE2E, PanelWindowsLabelsGrantsAndPrelude) {
  ASSERT_TRUE(big_display_.start(7800, 4500));  // room for a panel window's default size
  start_shell();
  const std::string panel = kOrigin + "/app/kb/panel";
  expect_error(call("main", "vorlu_open_window", {{"url", "/app/kb/panel"}}), "vorlu_open_window: bad address", "relative");
  expect_error(call("main", "vorlu_open_window", {{"url", "http://" + std::string(config::build::platform_host) + "/x"}}),
               "vorlu_open_window: foreign host refused", "http");
  // The host is checked before the label: with a good address the label "main" would raise the
  // main window, but here the call is refused.
  expect_error(call("main", "vorlu_open_window", {{"url", "https://other.test/x"}, {"label", "main"}}),
               "vorlu_open_window: foreign host refused", "other host, existing label");
  auto wrong = call("main", "vorlu_open_window", {{"url", panel}, {"width", "wide"}});
  EXPECT_FALSE(wrong.ok);

  // The default label: a window whose pages can call nothing at all.
  expect_null(call("main", "vorlu_open_window", {{"url", panel + "?w=game"}}), "game window");
  ASSERT_TRUE(driver_.wait_until_ready("game", 60s));
  auto game = window_named("\xD9\x88\xD8\xB1\xD9\x84\xD9\x88");  // the default title
  EXPECT_TRUE(game) << "a panel window without title bears the product's Persian name";
  // The driver still reaches this page although its commands are refused: it polls with plain
  // fetch, and a refused event subscription is caught in the page.
  expect_error(call("game", "tts_available"), "Command tts_available not allowed by ACL", "game window");
  expect_error(call("game", "vorlu_gate_open"), "Command vorlu_gate_open not allowed by ACL", "game gate");
  EXPECT_EQ(value("game", "[window.innerWidth, window.innerHeight]"), json({1280, 800}));
  // Same label again (spaces and punctuation reduce to it): raised, nothing loaded.
  server_.clear_requests();
  expect_null(call("main", "vorlu_open_window", {{"url", kOrigin + "/app/kb/other?w=second"}, {"label", " !? "}}),
              "same label");
  // A load that must not happen cannot be awaited, so the test allows 1.5 seconds for one to show
  // up at the server.
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(server_.requests_to("/app/kb/other").empty()) << "an existing window keeps its address";
  EXPECT_EQ(value("game", "location.search"), "?w=game");

  // A private label gets the main window's grants but is not the own page.
  expect_null(call("main", "vorlu_open_window", {{"url", panel + "?w=priv"}, {"label", "private-x"}, {"title", "e2e-private"},
                                                 {"width", 100}, {"height", 100}}),
              "private window");
  ASSERT_TRUE(driver_.wait_until_ready("priv", 60s));
  auto private_window = window_named("e2e-private");
  ASSERT_TRUE(private_window);
  // A new panel window is focused; wait for that before raising another.
  EXPECT_TRUE(eventually([&] { return active_window() == *private_window; }));
  // Opening a window has a higher lower limit than the "size" op: 100 by 100 becomes 480 by 360
  // here, but 320 by 240 there.
  EXPECT_EQ(value("priv", "[window.innerWidth, window.innerHeight]"), json({480, 360}));
  // Other than in the game window, the call passes the permission check and is refused by the
  // command itself, hence the different text.
  expect_error(call("priv", "vorlu_gate_open"), "gate: not the application's own page", "private gate");
  expect_error(call("priv", "vorlu_gate_show"), "gate: not the application's own page", "private gate show");
  expect_error(call("priv", "vorlu_app_ready"), "ready: not the application's own page", "private ready");
  EXPECT_EQ(value("priv", "window.__VL_PANEL_URL"), kPanelUrl);
  EXPECT_EQ(value("priv", "typeof window.__VL_BOOT_LANG"), "undefined");
  EXPECT_EQ(value("main", "typeof window.__VL_BOOT_LANG"), "string");
  // The label "main" raises the main window.
  expect_null(call("main", "vorlu_open_window", {{"url", panel}, {"label", "main"}}), "label main");
  auto main_window = window_named(kMainTitle);
  ASSERT_TRUE(main_window);
  EXPECT_TRUE(eventually([&] { return active_window() == *main_window; }));
}

// Builds a shell script that creates the marker file when run, followed by its signature trailer.
// The script ends with exit 0 before the filler, so the shell never tries to run the trailer. If
// signing fails, a failure is recorded and the bare script is returned.
std::string signed_installer(const fs::path& marker) {
  std::string body = "#!/bin/sh\necho installed > \"" + marker.string() + ".tmp\"\nmv \"" + marker.string() +
                     ".tmp\" \"" + marker.string() + "\"\nexit 0\n";
  // The size is fixed at 6208 bytes, so the script text, which contains the marker's path five
  // times, has to stay shorter or it would be cut.
  body.resize(64 * 97, '#');  // 64 chunks of 97 bytes: comment lines after the exit
  // Ends the filler's comment line, so that the trailer starts on a line of its own.
  body[body.size() - 1] = '\n';
  std::string key = read_text(fs::path(VORLU_TEST_SOURCE_DIR) / "tests/support/keys/update-test.key");
  // The signature covers the script and its filler, not the trailer that is appended afterwards.
  auto trailer = shell::make_signature_trailer(
      {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()}, key);
  EXPECT_TRUE(trailer);
  return body + trailer.value_or("");
}

TEST_F(ShellE2E, WholeUpdateFromThePage) {
  start_shell();
  const fs::path marker = world_ / "installed-marker";
  const std::string file = signed_installer(marker);
  auto begin = call("main", "vorlu_update_begin", {{"filename", "../Setup.AppImage"}, {"total", file.size()}});
  ASSERT_TRUE(begin.ok) << begin.error;
  const fs::path path = begin.value.get<std::string>();
  // Only the last part of the given name is kept, so "../" cannot lead out of the update
  // directory.
  EXPECT_EQ(path, fs::path(std::getenv("TMPDIR")) / "vorlu-update" / "Setup.AppImage");

  // Rounds up so that 64 pieces cover the file. With 6308 bytes, size is 6371 / 64 = 99: 63 pieces
  // of 99 bytes make 6237, and the last one has 71. The file must not be much smaller than the
  // 6208 bytes of its body, or a late piece could start beyond the end and substr would throw.
  const std::size_t chunks = 64, size = (file.size() + chunks - 1) / chunks;
  std::uint64_t received = 0;
  for (std::size_t i = 0; i < chunks; ++i) {
    std::string piece = file.substr(i * size, size);
    auto r = call("main", "vorlu_update_chunk", {{"data", base64(piece)}});
    ASSERT_TRUE(r.ok) << r.error;
    received += piece.size();
    // Each reply is the running total of decoded bytes, not the length of the piece.
    EXPECT_EQ(r.value, received);
  }
  EXPECT_EQ(received, file.size());
  json events = json::array();
  // Events travel apart from the replies, and take_events empties the page's list, so the batches
  // are gathered here until there is one for each chunk.
  ASSERT_TRUE(eventually([&] {
    auto got = driver_.take_events("main");
    if (got && got->ok)
      for (auto& e : got->value) events.push_back(e);
    return events.size() >= chunks;
  })) << events.dump();
  ASSERT_EQ(events.size(), chunks);
  EXPECT_EQ(events.back()["payload"], json({{"received", file.size()}, {"total", file.size()}, {"percent", 100}}));
  EXPECT_EQ(events[0]["payload"]["percent"], 2);  // 1/64 of the file, rounded
  // The page sees the keys in the order received, total, percent.
  const std::string n = std::to_string(file.size());
  // The payload comparison above cannot show the order, because the JSON library sorts object
  // keys; the text made by the page itself can.
  EXPECT_EQ(events.back()["text"], "{\"received\":" + n + ",\"total\":" + n + ",\"percent\":100}");

  // Sent after the last good chunk on purpose: it must leave the file untouched, or the signature
  // check in the install below would fail.
  auto bad = call("main", "vorlu_update_chunk", {{"data", "QQ#="}});
  expect_error(bad, "bad base64", "bad base64");

  auto install = call("main", "vorlu_update_install");
  if (config::build::update_public_key.empty()) {
    // A build without an update key refuses every installer.
    expect_error(install, "installer not verified: this build has no update key", "no key");
    EXPECT_FALSE(fs::exists(marker));
    return;
  }
  auto replied_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(install.ok) << install.error;
  // The reply names the started file: a private copy of the checked bytes
  // beside the download, under its name.
  const fs::path started = install.value.get<std::string>();
  EXPECT_EQ(started.filename(), path.filename());
  // The copy lies one level deeper, in a directory of its own inside the update directory.
  EXPECT_EQ(started.parent_path().parent_path(), path.parent_path());
  EXPECT_TRUE(eventually([&] { return fs::exists(marker); }));
  auto status = shell_.wait_exit(10s);
  ASSERT_TRUE(status) << "the shell did not exit after the installer started";
  EXPECT_EQ(status->code, 0);
  // It waits 0.9 s after the start; the reply reached the test a little later.
  EXPECT_GE(std::chrono::steady_clock::now() - replied_at, 500ms);
}

TEST_F(ShellE2E, ChunkAfterTheFileWasDeletedAndATamperedInstaller) {
  start_shell();
  // The total may be left out, but when given it must be a whole number of at least 0, as the
  // refusals of -1 and 1.5 below show.
  auto begin = call("main", "vorlu_update_begin", {{"filename", "x.deb"}});
  ASSERT_TRUE(begin.ok) << begin.error;
  auto first = call("main", "vorlu_update_chunk", {{"data", "QUJD"}});
  ASSERT_TRUE(first.ok);
  auto progress = driver_.take_events("main");
  // On Linux, writing through a handle that is still open would succeed after the file is removed.
  // The error therefore shows that the next chunk looks the path up again and does not create the
  // file anew.
  fs::remove(begin.value.get<std::string>());
  expect_error(call("main", "vorlu_update_chunk", {{"data", "QUJD"}}), "No such file or directory (os error 2)",
               "deleted file");
  auto neg = call("main", "vorlu_update_begin", {{"filename", "x.deb"}, {"total", -1}});
  EXPECT_FALSE(neg.ok);
  auto frac = call("main", "vorlu_update_begin", {{"filename", "x.deb"}, {"total", 1.5}});
  EXPECT_FALSE(frac.ok);

  // A tampered byte in a signed AppImage: never started, the shell stays.
  const fs::path marker = world_ / "tampered-marker";
  std::string file = signed_installer(marker);
  // Byte 20 is the first "l" of "installed" in the echo line and becomes "m". The script stays
  // runnable and would still create the marker, so a missing marker proves that it was not
  // started.
  file[20] ^= 1;
  ASSERT_TRUE(call("main", "vorlu_update_begin", {{"filename", "t.AppImage"}}).ok);
  ASSERT_TRUE(call("main", "vorlu_update_chunk", {{"data", base64(file)}}).ok);
  auto install = call("main", "vorlu_update_install");
  EXPECT_FALSE(install.ok);
  // Just the beginning is compared, since the reason after it depends on whether the build has an
  // update key.
  EXPECT_TRUE(install.error.starts_with("installer not verified: ")) << install.error;
  // The 1.5 seconds are longer than the 0.9 seconds the shell waits before it exits after a
  // started installer, so an exit by that path would be seen.
  EXPECT_FALSE(shell_.wait_exit(1500ms));
  EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
}  // namespace vorlu::e2e
