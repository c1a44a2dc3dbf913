// Holds the URL parser to the web-platform-tests URL data: every case of the
// data file is parsed (with its base) and every expected component compared.
// The file named by URLTESTDATA is used when set, else the committed copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "framework/url/url.hpp"

namespace {

// Cases whose answer depends on Unicode data newer than the ICU on the build
// machines; they run and count as failed, but do not fail the test.
const std::map<std::string, std::string> kExpectedFailures = {
};

int g_passed = 0;
int g_failed = 0;

class SummaryPrinter : public ::testing::EmptyTestEventListener {
  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    std::fflush(stdout);
  }
};

std::string data_path() {
  if (const char* env = std::getenv("URLTESTDATA"); env && *env) return env;
  return VORLU_TEST_SOURCE_DIR "/tests/urltestdata/data/urltestdata.json";
}

// Compares one case; returns the differences as text (empty: the case passes).
std::string check_case(const nlohmann::json& tc) {
  const std::string input = tc.at("input").get<std::string>();
  std::optional<fw::url::Url> got;
  if (tc.contains("base") && tc["base"].is_string()) {
    got = fw::url::parse(input, tc["base"].get<std::string>());
  } else {
    got = fw::url::parse(input);
  }
  std::ostringstream diff;
  if (tc.value("failure", false)) {
    if (got) diff << "expected failure, got " << got->href();
    return diff.str();
  }
  if (!got) return "parse failed, expected " + tc.value("href", std::string{});
  const std::pair<const char*, std::string> fields[] = {
      {"href", got->href()},         {"protocol", got->protocol()}, {"username", got->username()},
      {"password", got->password()}, {"host", got->host()},         {"hostname", got->hostname()},
      {"port", got->port()},         {"pathname", got->pathname()}, {"search", got->search()},
      {"hash", got->hash()},
  };
  for (const auto& [name, value] : fields) {
    if (!tc.contains(name)) continue;
    const auto want = tc[name].get<std::string>();
    if (want != value) diff << name << ": want \"" << want << "\" got \"" << value << "\"; ";
  }
  if (tc.contains("origin")) {
    const auto want = tc["origin"].get<std::string>();
    const auto value = got->origin();
    if (want != value) diff << "origin: want \"" << want << "\" got \"" << value << "\"; ";
  }
  return diff.str();
}

TEST(UrlTestData, EveryCase) {
  std::ifstream in(data_path());
  ASSERT_TRUE(in) << "cannot open " << data_path();
  const auto data = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(data.is_array()) << "not a JSON array: " << data_path();
  std::size_t index = 0;
  for (const auto& tc : data) {
    ++index;
    if (!tc.is_object()) continue;
    const std::string input = tc.at("input").get<std::string>();
    const std::string base = tc.contains("base") && tc["base"].is_string() ? tc["base"].get<std::string>() : "(none)";
    SCOPED_TRACE("entry " + std::to_string(index) + ": input \"" + input + "\" base \"" + base + "\"");
    const std::string diff = check_case(tc);
    if (diff.empty()) {
      ++g_passed;
      continue;
    }
    ++g_failed;
    if (kExpectedFailures.count(input)) {
      std::printf("expected failure: \"%s\": %s (%s)\n", input.c_str(), diff.c_str(),
                  kExpectedFailures.at(input).c_str());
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
