// The access test as the running program shows it: the real program in real
// windows under Xvfb with a window manager, its pages served by the test's
// servers on the platform's hosts and elsewhere, each page calling commands
// and reporting what it was answered.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/build_settings.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/page_probe.hpp"
#include "tests/support/shell_process.hpp"
#include "x_window.hpp"

namespace vorlu::e2e_access {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using test::HttpsServer;
using test::PageProbe;
using test::ServerOptions;
using test::ShellChild;

constexpr const char* kTitle = "Knowledge Base";
const std::string kHost(config::build::platform_host);
const std::string kOrigin = "https://" + kHost;
const std::string kPanelUrl = kOrigin + "/app/kb?standalone=1&sv=1.1.0.11";

std::string refusal(const std::string& command) { return "Command " + command + " not allowed by ACL"; }

bool refused(const json& r, const std::string& command) {
  return r.is_object() && !r.value("ok", true) && r.value("error", "") == refusal(command);
}

// Every command of the application, with arguments that its body refuses or
// that do nothing lasting, so that a page where they pass the access test
// can call them without changing the program's state.
struct Call {
  std::string cmd;
  json args = json::object();
};
const std::vector<Call> kHarmlessAppCalls = {
    {"oriv_devtools"},
    {"oriv_private_window"},
    {"oriv_set_options"},
    {"tts_available"},
    {"tts_speak"},  // no text
    {"tts_stop"},
    {"vorlu_app_ready"},
    {"vorlu_gate_open"},
    {"vorlu_gate_show"},
    {"vorlu_open_app_window", {{"url", "/app/kb"}}},
    {"vorlu_open_window", {{"url", "/app/kb"}}},
    {"vorlu_signin_mint"},   // no access
    {"vorlu_signin_share"},  // no ticket
    {"vorlu_signin_state"},
    {"vorlu_update_begin"},  // no filename
    {"vorlu_update_chunk"},  // no data
    {"vorlu_update_install"},
    {"vorlu_window_ctl", {{"op", "no-such-op"}}},
};
// The two forget commands act at once; where they would pass, they are not
// called (the harmless set above shows that such a page passes the test).
const std::vector<Call> kForgetCalls = {{"vorlu_signin_forget"}, {"vorlu_signin_forget_here"}};
// Granted framework commands: queries that change nothing.
const std::vector<Call> kGrantedCoreCalls = {
    {"plugin:window|title"},
    {"plugin:window|is_visible"},
    {"plugin:app|name"},
    {"plugin:path|basename", {{"path", "/a/b.txt"}}},
    {"plugin:window|get_all_windows"},
    {"plugin:event|emit", {{"event", "access-probe"}, {"payload", nullptr}}},
};

json to_list(const std::vector<Call>& calls) {
  json list = json::array();
  for (const auto& c : calls) list.push_back({{"cmd", c.cmd}, {"args", c.args}});
  return list;
}
std::vector<Call> joined(std::initializer_list<const std::vector<Call>*> parts) {
  std::vector<Call> out;
  for (const auto* p : parts) out.insert(out.end(), p->begin(), p->end());
  return out;
}

class AccessE2E : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("VORLU_ISOLATED_INSIDE")) GTEST_SKIP() << "runs only inside tests/support/run-isolated.sh";
    // A speech tool and an opener that do nothing, so no command blocks or
    // reaches the desktop.
    const fs::path world = std::getenv("VORLU_TEST_WORLD") ? fs::path(std::getenv("VORLU_TEST_WORLD"))
                                                           : fs::temp_directory_path();
    bin_ = world / "access-bin";
    fs::create_directories(bin_);
    for (const char* tool : {"spd-say", "xdg-open"}) {
      std::ofstream(bin_ / tool) << "#!/bin/sh\nexit 0\n";
      fs::permissions(bin_ / tool, fs::perms(0755));
    }
    for (HttpsServer* s : {&tls_, &plain_, &alt_port_}) {
      if (s != &tls_) probe_.attach(*s);
      probe_.serve_on(*s, "/app/kb", PageProbe::obey_script());
      probe_.serve_on(*s, "/probe", PageProbe::obey_script());
      ASSERT_TRUE(s->start()) << s->error();
    }
  }

  void start_shell(const std::string& address = kPanelUrl) {
    const std::string path = bin_.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    ASSERT_TRUE(shell_.start({address}, {{"PATH", path},
                                         {"LANG", "C.UTF-8"},
                                         {"LC_ALL", std::nullopt},
                                         {"LC_MESSAGES", std::nullopt},
                                         {"LANGUAGE", std::nullopt}}))
        << shell_.error();
    // The first step waits for the page to load and poll.
    auto href = probe_.eval("main", "location.href", 60s);
    ASSERT_TRUE(href) << "the main window's page never answered\n" << shell_.stderr_text();
    ASSERT_EQ(*href, address);
  }

  // Runs `calls` in page `who` and returns one result per call.
  json run(const std::string& who, const std::vector<Call>& calls) {
    auto r = probe_.calls(who, to_list(calls), 60s);
    EXPECT_TRUE(r) << who << ": no report\n" << shell_.stderr_text();
    return r.value_or(json::array());
  }

  void expect_all_refused(const std::string& who, const std::vector<Call>& calls) {
    json results = run(who, calls);
    ASSERT_EQ(results.size(), calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i)
      EXPECT_TRUE(refused(results[i], calls[i].cmd)) << who << " " << calls[i].cmd << ": " << results[i].dump();
  }
  void expect_none_refused(const std::string& who, const std::vector<Call>& calls) {
    json results = run(who, calls);
    ASSERT_EQ(results.size(), calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_FALSE(refused(results[i], calls[i].cmd)) << who << " " << calls[i].cmd;
      EXPECT_NE(results[i].value("error", ""), "(no answer)") << who << " " << calls[i].cmd;
    }
  }

  // Sends page `who` to `url` and waits until the new page answers there.
  bool lead(const std::string& who, const std::string& url) {
    probe_.navigate(who, url);
    auto href = probe_.eval(who, "location.href", 30s);
    return href && *href == url;
  }

  // A page done with ends its polling: the web engine keeps only a few
  // connections per host, and every waiting page holds one.
  void park(const std::string& who) { probe_.navigate(who, "about:blank"); }

  fs::path bin_;
  HttpsServer tls_;
  HttpsServer plain_{ServerOptions{.port = 80, .tls = false}};
  HttpsServer alt_port_{ServerOptions{.port = 8443}};
  PageProbe probe_{tls_};
  ShellChild shell_;
};

TEST_F(AccessE2E, MainWindowOnThePlatformHost) {
  start_shell();
  // The harness starts the program with shared sign-in off.
  EXPECT_TRUE(shell_.wait_for_stderr_line([](std::string_view l) { return l.ends_with("start: off"); }, 5s))
      << shell_.stderr_text();
  struct Case {
    std::string cmd;
    json args;
    bool ok;
    json value;         // when ok
    std::string error;  // when not
  };
  const Case cases[] = {
      {"vorlu_app_ready", json::object(), true, nullptr, ""},
      {"plugin:window|title", json::object(), true, kTitle, ""},
      {"plugin:window|close", json::object(), false, nullptr, refusal("plugin:window|close")},
      {"plugin:window|set_title", {{"title", "changed"}}, false, nullptr, refusal("plugin:window|set_title")},
      {"plugin:window|hide", json::object(), false, nullptr, refusal("plugin:window|hide")},
      {"plugin:window|destroy", json::object(), false, nullptr, refusal("plugin:window|destroy")},
      {"plugin:webview|print", json::object(), false, nullptr, refusal("plugin:webview|print")},
      {"oriv_devtools", json::object(), false, nullptr, "Command oriv_devtools not found"},
      {"oriv_private_window", json::object(), false, nullptr, "Command oriv_private_window not found"},
      {"oriv_set_options", json::object(), false, nullptr, "Command oriv_set_options not found"},
      // Names in no entry: refused before any handler could say "not found".
      {"Vorlu_app_ready", json::object(), false, nullptr, refusal("Vorlu_app_ready")},
      {"VORLU_APP_READY", json::object(), false, nullptr, refusal("VORLU_APP_READY")},
      {"vorlu_app_ready ", json::object(), false, nullptr, refusal("vorlu_app_ready ")},
      {"vorlu_app_readyx", json::object(), false, nullptr, refusal("vorlu_app_readyx")},
      {"vorlu_gate", json::object(), false, nullptr, refusal("vorlu_gate")},
      {"oriv_devtool", json::object(), false, nullptr, refusal("oriv_devtool")},
      {"plugin:window|Title", json::object(), false, nullptr, refusal("plugin:window|Title")},
      {"plugin:Window|title", json::object(), false, nullptr, refusal("plugin:Window|title")},
      {"plugin:window|title|x", json::object(), false, nullptr, refusal("plugin:window|title|x")},
      // The refused calls changed nothing.
      {"plugin:window|title", json::object(), true, kTitle, ""},
      {"plugin:window|is_visible", json::object(), true, true, ""},
      {"vorlu_gate_open", json::object(), true, nullptr, ""},
  };
  json list = json::array();
  for (const auto& c : cases) list.push_back({{"cmd", c.cmd}, {"args", c.args}});
  auto results = probe_.calls("main", list, 60s);
  ASSERT_TRUE(results) << shell_.stderr_text();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const json& r = (*results)[i];
    SCOPED_TRACE(c.cmd);
    EXPECT_EQ(r.value("ok", !c.ok), c.ok) << r.dump();
    if (c.ok) {
      EXPECT_EQ(r.value("value", json()), c.value) << r.dump();
    } else {
      EXPECT_EQ(r.value("error", ""), c.error) << r.dump();
    }
  }

  // The X server agrees: one mapped window, still titled as before.
  EXPECT_TRUE(shell_.running());
  auto windows = windows_titled(kTitle);
  ASSERT_EQ(windows.size(), 1u) << capture("xdotool search --onlyvisible --name .");
  EXPECT_EQ(map_state(windows[0]), "IsViewable");
  EXPECT_EQ(net_wm_name(windows[0]), kTitle);
  EXPECT_TRUE(windows_titled("changed").empty());

  // A page that runs one script of its own, reports, and goes on when told.
  probe_.serve("/oneshot", R"(
      await report({title: await probe.invoke('plugin:window|title'),
                    close: await probe.invoke('plugin:window|close')});
      await probe.go('leave');
      location.href = '/probe?w=main';
  )");
  probe_.navigate("main", kOrigin + "/oneshot");
  auto oneshot = probe_.wait_report_where([](const json& r) { return r.contains("title"); }, 30s);
  ASSERT_TRUE(oneshot);
  EXPECT_EQ((*oneshot)["__href"], kOrigin + "/oneshot");
  EXPECT_EQ((*oneshot)["title"], (json{{"ok", true}, {"value", kTitle}}));
  EXPECT_EQ((*oneshot)["close"], (json{{"ok", false}, {"error", refusal("plugin:window|close")}}));
  probe_.release("leave");
  EXPECT_EQ(probe_.eval("main", "location.pathname", 30s), "/probe");
  EXPECT_TRUE(shell_.running());
}

TEST_F(AccessE2E, EveryCommandRefusedOffThePlatformAndGrantedOnIt) {
  start_shell(kOrigin + "/app/kb?w=main");
  const std::vector<Call> everything = joined({&kHarmlessAppCalls, &kForgetCalls, &kGrantedCoreCalls});
  const std::vector<Call> harmless = joined({&kHarmlessAppCalls, &kGrantedCoreCalls});
  struct Place {
    std::string name;
    std::string url;
    bool granted;
  };
  const std::string domain(config::build::platform_domain);
  const Place places[] = {
      {"another site", "https://other.test/probe?w=main", false},
      {"the bare platform domain", "https://" + domain + "/probe?w=main", false},
      {"plain http on the platform host", "http://" + kHost + "/probe?w=main", false},
      {"the platform host on another port", kOrigin + ":8443/probe?w=main", false},
      {"the second platform host", "https://" + std::string(config::build::platform_second_host) + "/probe?w=main",
       true},
      {"a deeper subdomain", "https://deep.sub." + domain + "/probe?w=main", true},
      {"back on the platform host", kOrigin + "/probe?w=main", true},
  };
  // Calls that would show if a handler ran after all.
  const std::vector<Call> effectful = {
      {"vorlu_window_ctl", {{"op", "size"}, {"width", 640}, {"height", 480}}},
      {"plugin:window|set_title", {{"title", "intruder"}}},
      {"vorlu_open_window", {{"url", kOrigin + "/probe?w=intruder"}, {"label", "private-intruder"}, {"title", "intruder"}}},
      {"vorlu_open_app_window", {{"url", kOrigin + "/probe?w=intruder-app"}}},
  };
  auto size = probe_.eval("main", "[innerWidth, innerHeight]");
  ASSERT_TRUE(size);
  for (const auto& p : places) {
    SCOPED_TRACE(p.name);
    ASSERT_TRUE(lead("main", p.url)) << p.url << "\n" << shell_.stderr_text();
    if (p.granted) {
      expect_none_refused("main", harmless);
    } else {
      expect_all_refused("main", everything);
      expect_all_refused("main", effectful);
    }
  }
  std::this_thread::sleep_for(500ms);
  for (const auto& r : tls_.requests_to("/probe"))
    EXPECT_EQ(r.query.find("intruder"), std::string::npos) << "a refused call opened " << r.target;
  EXPECT_TRUE(windows_titled("intruder").empty());
  EXPECT_EQ(windows_titled(kTitle).size(), 1u);
  EXPECT_EQ(probe_.eval("main", "[innerWidth, innerHeight]"), size);
  // Only the own page is the own page, also among the granted ones.
  auto ready = probe_.call("main", "vorlu_app_ready");
  ASSERT_TRUE(ready);
  EXPECT_EQ(*ready, (json{{"ok", true}, {"value", nullptr}}));
  ASSERT_TRUE(lead("main", "https://" + std::string(config::build::platform_second_host) + "/probe?w=main"));
  ready = probe_.call("main", "vorlu_app_ready");
  ASSERT_TRUE(ready);
  EXPECT_EQ(*ready, (json{{"ok", false}, {"error", "ready: not the application's own page"}}));
  EXPECT_TRUE(shell_.running());
}

TEST_F(AccessE2E, PanelWindowsByLabel) {
  start_shell(kOrigin + "/app/kb?w=main");
  const std::vector<Call> everything = joined({&kHarmlessAppCalls, &kForgetCalls, &kGrantedCoreCalls});
  const std::vector<Call> harmless = joined({&kHarmlessAppCalls, &kGrantedCoreCalls});

  // The default label: nothing at all is granted there.
  auto game = probe_.call("main", "vorlu_open_window", {{"url", kOrigin + "/probe?w=game"}});
  ASSERT_TRUE(game);
  ASSERT_TRUE(game->value("ok", false)) << game->dump();
  ASSERT_TRUE(probe_.eval("game", "location.href", 60s)) << "the game window's page never answered";
  expect_all_refused("game", everything);
  // The page API's event module goes through the same test.
  EXPECT_EQ(probe_.eval("game", "window.__FW__.event.listen('access-probe', function () {})"
                                ".then(function () { return 'listening'; }, String)"),
            refusal("plugin:event|listen"));
  park("game");

  // A private label: every command passes the test as from the main window,
  // but the gate still knows it is not the application's own page.
  auto priv = probe_.call("main", "vorlu_open_window", {{"url", kOrigin + "/probe?w=priv"}, {"label", "private-x"}});
  ASSERT_TRUE(priv);
  ASSERT_TRUE(priv->value("ok", false)) << priv->dump();
  ASSERT_TRUE(probe_.eval("priv", "location.href", 60s)) << "the private window's page never answered";
  expect_none_refused("priv", harmless);
  EXPECT_EQ(probe_.eval("priv", "window.__FW__.event.listen('access-probe', function () {})"
                                ".then(function () { return 'listening'; }, String)"),
            "listening");
  auto gate = probe_.call("priv", "vorlu_gate_open");
  ASSERT_TRUE(gate);
  EXPECT_EQ(*gate, (json{{"ok", false}, {"error", "gate: not the application's own page"}}));
  gate = probe_.call("main", "vorlu_gate_open");
  ASSERT_TRUE(gate);
  EXPECT_EQ(*gate, (json{{"ok", true}, {"value", nullptr}}));
  park("priv");

  // Other labels, and a granted label on a port the table does not name.
  struct LabelCase {
    std::string label;
    std::string url;
    bool granted;
  };
  const LabelCase labels[] = {
      {"private-", kOrigin + "/probe?w=l1", true},
      {"vorlu-battle-7", kOrigin + "/probe?w=l2", true},
      {"private", kOrigin + "/probe?w=l3", false},
      {"Main", kOrigin + "/probe?w=l4", false},
      {"main2", kOrigin + "/probe?w=l5", false},
      {"vorlu-battle", kOrigin + "/probe?w=l6", false},
      {"private-port", kOrigin + ":8443/probe?w=l7", false},
  };
  const std::vector<Call> few = {{"vorlu_app_ready"}, {"plugin:window|title"}, {"vorlu_window_ctl", {{"op", "x"}}}};
  for (const auto& c : labels) {
    SCOPED_TRACE(c.label);
    const std::string who = c.url.substr(c.url.rfind("w=") + 2);
    auto opened = probe_.call("main", "vorlu_open_window", {{"url", c.url}, {"label", c.label}, {"title", c.label}});
    ASSERT_TRUE(opened);
    ASSERT_TRUE(opened->value("ok", false)) << opened->dump();
    ASSERT_TRUE(probe_.eval(who, "location.href", 60s)) << "the page of " << c.label << " never answered";
    if (c.granted) {
      json r = run(who, few);
      ASSERT_EQ(r.size(), few.size());
      EXPECT_EQ(r[0], (json{{"ok", false}, {"error", "ready: not the application's own page"}}));
      EXPECT_EQ(r[1], (json{{"ok", true}, {"value", c.label}}));
      EXPECT_EQ(r[2], (json{{"ok", false}, {"error", "vorlu_window_ctl: unknown op"}}));
    } else {
      expect_all_refused(who, few);
    }
    park(who);
  }
  EXPECT_TRUE(shell_.running());
}

}  // namespace
}  // namespace vorlu::e2e_access
