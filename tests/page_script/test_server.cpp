// Pages of the page-script tests.
#include "tests/page_script/test_server.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace vorlu::test {
namespace {

constexpr const char* kPlainPage = "<!doctype html><html><head><title>page</title></head><body>page</body></html>";

// A frame that asks its parent to speak its own host name.
constexpr const char* kSpeakingFrame =
    "<!doctype html><script>parent.postMessage({type: 'vorlu.tts.speak', text: location.host}, '*');</script>";

// A frame that pings its parent and tells the parent when a pong came back.
constexpr const char* kPingingFrame =
    "<!doctype html><script>"
    "addEventListener('message', function (e) {"
    "  if (e.data && e.data.type === 'vorlu.tts.pong') parent.postMessage({type: 'test.frame-got-pong'}, '*');"
    "});"
    "parent.postMessage({type: 'vorlu.tts.ping'}, '*');"
    "</script>";

}  // namespace

HttpsServer& page_server() {
  static std::unique_ptr<HttpsServer> server = [] {
    auto s = std::make_unique<HttpsServer>();
    s->page("/frame/speak", kSpeakingFrame);
    s->page("/frame/ping", kPingingFrame);
    s->page("/app/kb/with-frame", "<!doctype html><body><iframe src=\"https://kb.vorlu.test/\"></iframe></body>");
    s->set_default([](const Request&) { return Response::html(200, kPlainPage); });
    if (!s->start()) ADD_FAILURE() << "test server: " << s->error();
    return s;
  }();
  return *server;
}

}  // namespace vorlu::test
