// Packaged assets: pages compressed here with the Brotli encoder are read
// back by exact key, unknown keys and damaged data give nothing, and the
// app-asset scheme serves them with a content type by extension.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/context.hpp"
#include "framework/assets/assets.hpp"

namespace {

std::vector<std::uint8_t> compress(const std::string& text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  bool ok = BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, 22, BROTLI_MODE_TEXT, text.size(),
                                  reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                  out.data());
  EXPECT_TRUE(ok);
  out.resize(size);
  return out;
}

const std::string kPage =
    "<!doctype html>\n<!--\n  placeholder\n-->\n<html><body></body></html>\n";

// A big, poorly compressible body: larger than one output buffer of the decoder.
std::string big_body() {
  std::string s;
  std::uint32_t x = 12345;
  for (int i = 0; i < 200000; ++i) {
    x = x * 1103515245u + 12345u;
    s.push_back(static_cast<char>('a' + (x >> 16) % 26));
  }
  return s;
}

class Assets : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = compress(kPage);
    big_text_ = big_body();
    big_ = compress(big_text_);
    script_ = compress("console.log(1);");
    entries_ = {
        {"/index.html", page_},
        {"/big.txt", big_},
        {"/app/main.JS", script_},
    };
    assets_.entries = entries_;
  }

  std::vector<std::uint8_t> page_, big_, script_;
  std::string big_text_;
  std::vector<fw::AssetEntry> entries_;
  fw::PackagedAssets assets_;
};

TEST_F(Assets, ReadsByExactKey) {
  auto page = assets_.read("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(*page, kPage);
  // Each read decompresses again and gives the same bytes.
  EXPECT_EQ(assets_.read("/index.html"), page);
  auto big = assets_.read("/big.txt");
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ(*big, big_text_);
}

TEST_F(Assets, UnknownKeysGiveNothing) {
  for (const char* key : {"/index.htm", "/favicon.ico", "index.html", "/INDEX.HTML", "/index.html ",
                          "/index.html/", "", "/", "//index.html"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(assets_.read(key).has_value());
  }
}

TEST_F(Assets, DamagedDataGivesNothing) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
  };
  std::vector<std::uint8_t> truncated(page_.begin(), page_.begin() + page_.size() / 2);
  std::vector<std::uint8_t> trailing = page_;
  trailing.push_back(0x00);
  trailing.push_back(0x42);
  std::vector<Case> cases = {
      {"empty", {}},
      {"truncated", truncated},
      {"garbage", {0xff, 0xff, 0xff, 0xff, 0x12, 0x34}},
      {"bytes after the stream", trailing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<fw::AssetEntry> entries = {{"/x.html", c.data}};
    fw::PackagedAssets broken;
    broken.entries = entries;
    EXPECT_FALSE(broken.read("/x.html").has_value());
    EXPECT_FALSE(fw::assets::serve(broken, "/x.html").has_value());
  }
}

TEST(PageUri, JoinsSchemeHostAndPage) {
  struct Case {
    const char* page;
    const char* uri;
  };
  const Case cases[] = {
      {"index.html", "fwapp://localhost/index.html"},
      {"/index.html", "fwapp://localhost/index.html"},
      {"//index.html", "fwapp://localhost/index.html"},
      {"sub/page.html", "fwapp://localhost/sub/page.html"},
      {"", "fwapp://localhost/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(fw::assets::page_uri(c.page), c.uri);
  }
}

TEST_F(Assets, ServesWithContentType) {
  auto index = fw::assets::serve(assets_, "/index.html");
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(index->body, kPage);
  EXPECT_EQ(index->mime_type, "text/html");

  auto root = fw::assets::serve(assets_, "/");
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(root->body, kPage);

  auto script = fw::assets::serve(assets_, "/app/main.JS");
  ASSERT_TRUE(script.has_value());
  EXPECT_EQ(script->mime_type, "text/javascript");

  auto text = fw::assets::serve(assets_, "/big.txt");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->mime_type, "text/plain");

  EXPECT_FALSE(fw::assets::serve(assets_, "/missing.css").has_value());
}

TEST(Serve, DecodesThePercentEncodedPath) {
  auto body = compress("x");
  std::vector<fw::AssetEntry> entries = {{"/my page.html", body}, {"/100%.txt", body}};
  fw::PackagedAssets assets;
  assets.entries = entries;
  struct Case {
    const char* path;
    bool found;
  };
  const Case cases[] = {
      {"/my%20page.html", true}, {"/my page.html", true}, {"/%6Dy%20page.html", true},
      {"/100%25.txt", true},     {"/100%.txt", true},      {"/my%2page.html", false},
      {"/my%20page.htm", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(fw::assets::serve(assets, c.path).has_value(), c.found);
  }
}

TEST(ServeMime, ByExtension) {
  struct Case {
    const char* key;
    const char* mime;
  };
  const Case cases[] = {
      {"/a.html", "text/html"},       {"/a.htm", "text/html"},
      {"/a.js", "text/javascript"},   {"/a.mjs", "text/javascript"},
      {"/a.css", "text/css"},         {"/a.json", "application/json"},
      {"/a.svg", "image/svg+xml"},    {"/a.png", "image/png"},
      {"/a.ico", "image/vnd.microsoft.icon"}, {"/a.jpeg", "image/jpeg"},
      {"/a.woff2", "font/woff2"},     {"/a.wasm", "application/wasm"},
      {"/a.PNG", "image/png"},        {"/noext", "application/octet-stream"},
      {"/dir.d/noext", "application/octet-stream"}, {"/a.", "application/octet-stream"},
      {"/a.unknown", "application/octet-stream"},
  };
  auto body = compress("x");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    std::vector<fw::AssetEntry> entries = {{c.key, body}};
    fw::PackagedAssets one;
    one.entries = entries;
    auto served = fw::assets::serve(one, c.key);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->mime_type, c.mime);
    EXPECT_EQ(served->body, "x");
  }
}

}  // namespace
