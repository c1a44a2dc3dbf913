// A serialised URL parses back to itself: checked over every URL that the
// conformance data parses successfully.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "framework/url/url.hpp"

namespace {

TEST(UrlReparse, HrefParsesBackToItself) {
  const std::string path = VORLU_TEST_SOURCE_DIR "/tests/urltestdata/data/urltestdata.json";
  std::ifstream in(path);
  ASSERT_TRUE(in) << "cannot open " << path;
  const auto data = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(data.is_array());
  for (const auto& tc : data) {
    if (!tc.is_object() || tc.value("failure", false)) continue;
    const auto input = tc["input"].get<std::string>();
    const auto url = tc["base"].is_string() ? fw::url::parse(input, tc["base"].get<std::string>())
                                            : fw::url::parse(input);
    if (!url) continue;  // the conformance test reports this
    SCOPED_TRACE(url->href());
    const auto again = fw::url::parse(url->href());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->href(), url->href());
    EXPECT_EQ(again->origin(), url->origin());
    EXPECT_EQ(again->pathname(), url->pathname());
  }
}

}  // namespace
