// URL parsing speed: every input of the web-platform-tests URL data, parsed
// against its base, by our WHATWG parser and, as the reference, by GLib's
// g_uri_parse / g_uri_parse_relative on the same inputs in the same run.
// Prints ns per URL (median of several runs) and the ratio ours / GLib.
// Usage: bench_url [urltestdata.json]
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "framework/url/url.hpp"

namespace {

// GUri is reference counted, so the smart pointer gives back a reference instead of freeing
// memory.
struct UriUnref {
  void operator()(GUri* u) const { g_uri_unref(u); }
};
using UriPtr = std::unique_ptr<GUri, UriUnref>;

struct Case {
  std::string input;
  std::optional<fw::url::Url> base;  // ours, parsed once
  UriPtr glib_base;                  // GLib's, parsed once
  // Tells a case without a base from one whose base our parser rejected: base is empty in both.
  bool has_base = false;
};

constexpr int kRuns = 9;
constexpr int kRepeats = 40;

// With kRuns = 9 this is index 4, the true middle. The list must not be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : VORLU_URL_BENCH_DATA;
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "cannot open %s\n", path);
    return 1;
  }
  // The last argument turns exceptions off: malformed text gives a discarded value, which the
  // array test below rejects.
  const auto data = nlohmann::json::parse(in, nullptr, false);
  if (!data.is_array()) {
    std::fprintf(stderr, "not a JSON array: %s\n", path);
    return 1;
  }
  std::vector<Case> cases;
  for (const auto& tc : data) {
    // The test data mixes plain strings, used as remarks, with the case objects.
    if (!tc.is_object()) continue;
    Case c;
    c.input = tc["input"].get<std::string>();
    if (tc.contains("base") && tc["base"].is_string()) {
      const auto base = tc["base"].get<std::string>();
      c.has_base = true;
      c.base = fw::url::parse(base);
      c.glib_base.reset(g_uri_parse(base.c_str(), G_URI_FLAGS_NONE, nullptr));
    }
    cases.push_back(std::move(c));
  }

  // Collects something from each successful parse and is printed at the end, so the compiler
  // cannot drop the work.
  std::size_t sink = 0;
  auto run_ours = [&] {
    for (const auto& c : cases) {
      std::optional<fw::url::Url> u;
      if (c.has_base) {
        // With a rejected base nothing is parsed, as a relative input could not be resolved.
        if (c.base) u = fw::url::parse(c.input, &*c.base);
      } else {
        u = fw::url::parse(c.input);
      }
      if (u) sink += u->href().size();
    }
  };
  auto run_glib = [&] {
    for (const auto& c : cases) {
      // Here a base that GLib rejected is treated like a missing one, and the input is parsed on
      // its own.
      GUri* u = c.glib_base ? g_uri_parse_relative(c.glib_base.get(), c.input.c_str(),
                                                   G_URI_FLAGS_NONE, nullptr)
                            : g_uri_parse(c.input.c_str(), G_URI_FLAGS_NONE, nullptr);
      if (u) {
        sink += 1;
        g_uri_unref(u);
      }
    }
  };
  // Divides the total by 40 repeats times the number of cases, failed parses included.
  auto time_ns_per_url = [&](auto&& body) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < kRepeats; ++r) body();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() /
           (static_cast<double>(kRepeats) * static_cast<double>(cases.size()));
  };

  // One untimed pass of each, so that the first timed run does not pay for cold caches.
  run_ours();
  run_glib();
  std::vector<double> ours, glib;
  for (int i = 0; i < kRuns; ++i) {
    ours.push_back(time_ns_per_url(run_ours));
    glib.push_back(time_ns_per_url(run_glib));
  }
  const double o = median(ours), g = median(glib);
  std::printf("urls %zu\n", cases.size());
  std::printf("ours_ns_per_url %.1f\n", o);
  std::printf("glib_ns_per_url %.1f\n", g);
  std::printf("checksum %zu\n", sink);
  std::printf("ratio %.3f\n", o / g);
  return 0;
}
