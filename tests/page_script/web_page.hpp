// A real WebKit web view in a GTK window for the page-script tests: the
// shell's initialization script injected at document start (top frame, or
// every frame), optional test scripts before it, and helpers that spin the
// GTK loop with a time limit until a load settles or a script answers.
#pragma once

#include <chrono>
#include <string>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace vorlu::test {

struct PageOptions {
  std::vector<std::string> scripts_before;  // run at document start before the init script
  std::string init_script;                  // the shell's initialization script
  bool all_frames = false;                  // the framework injects into the top frame only
};

class WebPage {
 public:
  explicit WebPage(PageOptions options);
  ~WebPage();
  WebPage(const WebPage&) = delete;
  WebPage& operator=(const WebPage&) = delete;

  // Starts loading `uri` and waits until the view has stopped loading for a
  // while (so that a bounce made by the page has happened). False on time-out.
  bool load(const std::string& uri, std::chrono::milliseconds limit = std::chrono::seconds(15));
  bool settle(std::chrono::milliseconds limit = std::chrono::seconds(15));

  std::string uri() const;
  // Main-frame addresses committed since the last clear, in order.
  const std::vector<std::string>& committed() const { return committed_; }
  void clear_committed() { committed_.clear(); }
  // Failed main-frame loads ("uri: message"), in order.
  const std::vector<std::string>& failures() const { return failures_; }

  // Evaluates `script` and returns its value as text (JSON for objects);
  // "error: ..." when it throws or does not answer in time.
  std::string eval(const std::string& script);
  // Runs `body` as the body of an async function and returns the value its
  // promise settles with, as text.
  std::string eval_async(const std::string& body, std::chrono::milliseconds limit = std::chrono::seconds(10));

  WebKitWebView* view() const { return view_; }

  // Spins the default main context for `d`.
  static void spin(std::chrono::milliseconds d);

 private:
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::vector<std::string> committed_;
  std::vector<std::string> failures_;
};

}  // namespace vorlu::test
