// Holds the URL pattern to the web-platform-tests URL pattern data, over the
// cases that use only what the matcher supports: every case is run except
// those with regular-expression groups (not supported) and those whose
// argument shapes this C++ interface cannot express (a dictionary together
// with a base URL text, or arguments in an order the standard rejects).
// The file named by URLPATTERNTESTDATA is used when set, else the committed copy.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "framework/url/url_pattern.hpp"
#include "framework/url/url_pattern_internal.hpp"

namespace {

using nlohmann::json;
using fw::url::UrlPattern;
using fw::url::UrlPatternInit;

constexpr const char* kComponents[] = {"protocol", "username", "password", "hostname",
                                       "port",     "pathname", "search",   "hash"};

int g_ran = 0, g_passed = 0, g_skipped_regexp = 0, g_skipped_shape = 0;

class SummaryPrinter : public ::testing::EmptyTestEventListener {
  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    std::printf("skipped: %d with regular-expression groups, %d with argument shapes not expressible\n",
                g_skipped_regexp, g_skipped_shape);
    std::printf("%d ran, %d passed, %d failed\n", g_ran, g_passed, g_ran - g_passed);
    std::fflush(stdout);
  }
};

std::string data_path() {
  if (const char* env = std::getenv("URLPATTERNTESTDATA"); env && *env) return env;
  return VORLU_TEST_SOURCE_DIR "/tests/urlpattern/data/urlpatterntestdata.json";
}

std::optional<std::string>* field(UrlPatternInit& init, std::string_view name) {
  if (name == "protocol") return &init.protocol;
  if (name == "username") return &init.username;
  if (name == "password") return &init.password;
  if (name == "hostname") return &init.hostname;
  if (name == "port") return &init.port;
  if (name == "pathname") return &init.pathname;
  if (name == "search") return &init.search;
  if (name == "hash") return &init.hash;
  if (name == "baseURL") return &init.base_url;
  return nullptr;
}

UrlPatternInit init_of(const json& j) {
  UrlPatternInit init;
  for (auto it = j.begin(); it != j.end(); ++it)
    if (auto* f = field(init, it.key())) *f = it.value().get<std::string>();
  return init;
}

std::string pattern_value(const UrlPattern& p, std::string_view name) {
  if (name == "protocol") return p.protocol();
  if (name == "username") return p.username();
  if (name == "password") return p.password();
  if (name == "hostname") return p.hostname();
  if (name == "port") return p.port();
  if (name == "pathname") return p.pathname();
  if (name == "search") return p.search();
  return p.hash();
}

const fw::url::UrlPatternComponentResult& result_value(const fw::url::UrlPatternResult& r,
                                                       std::string_view name) {
  if (name == "protocol") return r.protocol;
  if (name == "username") return r.username;
  if (name == "password") return r.password;
  if (name == "hostname") return r.hostname;
  if (name == "port") return r.port;
  if (name == "pathname") return r.pathname;
  if (name == "search") return r.search;
  return r.hash;
}

bool uses_regexp(const json& args) {
  for (const auto& a : args) {
    if (a.is_string() && fw::url::detail::uses_regexp_groups(a.get<std::string>())) return true;
    if (a.is_object())
      for (const char* c : kComponents)
        if (a.contains(c) && fw::url::detail::uses_regexp_groups(a[c].get<std::string>()))
          return true;
  }
  return false;
}

// Shapes the interface takes: pattern [], [text], [text, base], [dict], with
// an options object last; inputs [], [text], [text, base], [dict].
bool expressible(const json& args, bool allow_options) {
  std::size_t n = args.size();
  if (allow_options && n > 0 && args[n - 1].is_object() && n >= 2) {
    --n;
  } else if (allow_options && n == 2 && args[1].is_object()) {
    --n;
  }
  if (n == 0) return true;
  if (args[0].is_object()) return n == 1;
  if (!args[0].is_string()) return false;
  return n == 1 || (n == 2 && args[1].is_string());
}

// The expected pattern string of a component the data leaves out.
std::string default_expected(const json& tc, std::string_view component) {
  const json& pat = tc["pattern"];
  if (tc.contains("exactly_empty_components"))
    for (const auto& c : tc["exactly_empty_components"])
      if (c == component) return "";
  const bool dict = !pat.empty() && pat[0].is_object();
  if (dict && pat[0].contains(std::string(component))) return pat[0][std::string(component)];
  static const std::map<std::string, std::vector<std::string>> earlier = {
      {"protocol", {}},
      {"hostname", {"protocol"}},
      {"port", {"protocol", "hostname"}},
      {"username", {}},
      {"password", {}},
      {"pathname", {"protocol", "hostname", "port"}},
      {"search", {"protocol", "hostname", "port", "pathname"}},
      {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
  };
  if (dict)
    for (const auto& e : earlier.at(std::string(component)))
      if (pat[0].contains(e)) return "*";
  std::optional<fw::url::Url> base;
  if (dict && pat[0].contains("baseURL"))
    base = fw::url::parse(pat[0]["baseURL"].get<std::string>());
  else if (pat.size() > 1 && pat[1].is_string())
    base = fw::url::parse(pat[1].get<std::string>());
  if (base && component != "username" && component != "password") {
    if (component == "protocol") return std::string(base->scheme());
    if (component == "hostname") return base->hostname();
    if (component == "port") return base->port();
    if (component == "pathname") return base->pathname();
    if (component == "search") {
      auto s = base->search();
      return s.empty() ? s : s.substr(1);
    }
    if (component == "hash") {
      auto s = base->hash();
      return s.empty() ? s : s.substr(1);
    }
  }
  return "*";
}

std::string run_case(const json& tc) {
  std::ostringstream diff;
  const json& pat = tc["pattern"];
  fw::url::UrlPatternOptions options;
  json args = pat;
  if (!args.empty() && args.back().is_object() && (args.size() >= 2)) {
    options.ignore_case = args.back().value("ignoreCase", false);
    args.erase(args.size() - 1);
  }
  std::expected<UrlPattern, std::string> compiled = std::unexpected(std::string("unset"));
  if (args.empty()) {
    compiled = UrlPattern::compile(UrlPatternInit{}, options);
  } else if (args[0].is_object()) {
    compiled = UrlPattern::compile(init_of(args[0]), options);
  } else if (args.size() == 2) {
    compiled = UrlPattern::compile(args[0].get<std::string>(), args[1].get<std::string>(), options);
  } else {
    compiled = UrlPattern::compile(args[0].get<std::string>(), std::nullopt, options);
  }
  if (tc.contains("expected_obj") && tc["expected_obj"] == "error") {
    if (compiled) diff << "compiled, expected an error";
    return diff.str();
  }
  if (!compiled) return "compile failed: " + compiled.error();
  for (const char* c : kComponents) {
    std::string want;
    if (tc.contains("expected_obj") && tc["expected_obj"].contains(c))
      want = tc["expected_obj"][c].get<std::string>();
    else
      want = default_expected(tc, c);
    const auto got = pattern_value(*compiled, c);
    if (got != want) diff << c << " pattern: want \"" << want << "\" got \"" << got << "\"; ";
  }
  if (!tc.contains("expected_match")) return diff.str();
  const json& inputs = tc.contains("inputs") ? tc["inputs"] : json::array();
  std::optional<fw::url::UrlPatternResult> got;
  if (inputs.empty()) {
    got = compiled->exec(UrlPatternInit{});
  } else if (inputs[0].is_object()) {
    got = compiled->exec(init_of(inputs[0]));
  } else if (inputs.size() == 2) {
    got = compiled->exec(inputs[0].get<std::string>(), inputs[1].get<std::string>());
  } else {
    got = compiled->exec(inputs[0].get<std::string>());
  }
  const json& em = tc["expected_match"];
  if (em.is_null()) {
    if (got) diff << "matched, expected no match";
    return diff.str();
  }
  if (!got) {
    diff << "no match, expected " << em.dump();
    return diff.str();
  }
  for (const char* c : kComponents) {
    std::string want_input;
    std::map<std::string, std::optional<std::string>> want_groups;
    if (em.contains(c)) {
      want_input = em[c]["input"].get<std::string>();
      for (auto it = em[c]["groups"].begin(); it != em[c]["groups"].end(); ++it) {
        if (it.value().is_null())
          want_groups[it.key()] = std::nullopt;
        else
          want_groups[it.key()] = it.value().get<std::string>();
      }
    } else {
      bool empty = false;
      if (tc.contains("exactly_empty_components"))
        for (const auto& e : tc["exactly_empty_components"]) empty = empty || e == c;
      if (!empty) want_groups["0"] = "";
    }
    const auto& r = result_value(*got, c);
    if (r.input != want_input)
      diff << c << " input: want \"" << want_input << "\" got \"" << r.input << "\"; ";
    if (r.groups != want_groups) {
      diff << c << " groups differ: got {";
      for (const auto& [k, v] : r.groups) diff << k << ":" << (v ? "\"" + *v + "\"" : "undefined") << " ";
      diff << "}; ";
    }
  }
  return diff.str();
}

// The data holds JavaScript strings, some with unpaired surrogates; the
// standard's interface receives them as scalar values, each unpaired
// surrogate replaced by U+FFFD. JSON parsers refuse them, so they are
// replaced in the text first.
std::string replace_lone_surrogates(const std::string& text) {
  auto surrogate_at = [&](std::size_t i, bool high) {
    if (i + 6 > text.size() || text[i] != '\\' || (text[i + 1] != 'u' && text[i + 1] != 'U'))
      return false;
    const char c0 = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 2])));
    const char c1 = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 3])));
    if (c0 != 'd') return false;
    return high ? (c1 >= '8' && c1 <= 'b') : (c1 >= 'c' && c1 <= 'f');
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += "\\\\";
      ++i;
      continue;
    }
    if (surrogate_at(i, true)) {
      if (surrogate_at(i + 6, false)) {
        out.append(text, i, 12);
        i += 11;
      } else {
        out += "\\uFFFD";
        i += 5;
      }
      continue;
    }
    if (surrogate_at(i, false)) {
      out += "\\uFFFD";
      i += 5;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

TEST(UrlPatternTestData, SupportedCases) {
  std::ifstream in(data_path());
  ASSERT_TRUE(in) << "cannot open " << data_path();
  std::stringstream raw;
  raw << in.rdbuf();
  const auto data = json::parse(replace_lone_surrogates(raw.str()), nullptr, false);
  ASSERT_TRUE(data.is_array()) << "not a JSON array: " << data_path();
  std::size_t index = 0;
  for (const auto& tc : data) {
    ++index;
    if (!tc.is_object()) continue;
    const json& pat = tc["pattern"];
    const json inputs = tc.contains("inputs") ? tc["inputs"] : json::array();
    if (uses_regexp(pat)) {
      // Not supported: such a pattern must never compile (and so never
      // match by accident).
      ++g_skipped_regexp;
      SCOPED_TRACE("entry " + std::to_string(index) + " (regular-expression groups): " + tc.dump());
      if (expressible(pat, true)) {
        json args = pat;
        fw::url::UrlPatternOptions options;
        if (args.size() >= 2 && args.back().is_object()) args.erase(args.size() - 1);
        const auto compiled = args[0].is_object()
                                  ? UrlPattern::compile(init_of(args[0]), options)
                                  : UrlPattern::compile(args[0].get<std::string>(),
                                                        args.size() == 2 ? std::optional<std::string>(args[1].get<std::string>())
                                                                         : std::nullopt,
                                                        options);
        EXPECT_FALSE(compiled.has_value()) << "a pattern with a regular-expression group compiled";
        if (!compiled && !(tc.contains("expected_obj") && tc["expected_obj"] == "error")) {
          EXPECT_EQ(compiled.error(), fw::url::kRegexpGroupsUnsupported);
        }
      }
      continue;
    }
    if (!expressible(pat, true) || !expressible(inputs, false)) {
      ++g_skipped_shape;
      continue;
    }
    ++g_ran;
    SCOPED_TRACE("entry " + std::to_string(index) + ": " + tc.dump());
    const std::string diff = run_case(tc);
    if (diff.empty()) {
      ++g_passed;
      continue;
    }
    ADD_FAILURE() << diff;
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new SummaryPrinter);
  return RUN_ALL_TESTS();
}
