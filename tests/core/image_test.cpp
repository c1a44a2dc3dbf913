// Images: raw pixels checked against their size, pictures decoded with
// gdk-pixbuf into RGBA, damaged or oversized pictures refused, and the
// resource table keeping each image for the web view that made it.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "framework/core/image.hpp"

namespace image = fw::core::image;

namespace {

// A 3 x 2 picture with distinct pixels, one of them half transparent.
std::vector<std::uint8_t> sample_rgba() {
  // Six pixels of four bytes, 24 in all, row by row. The last pixel has alpha 0 but keeps the
  // colour 70, 80, 90, so a decoder that multiplied colours by alpha would be noticed.
  return {255, 0, 0, 255,   0, 255, 0, 255,   0, 0, 255, 255,
          10, 20, 30, 128,  40, 50, 60, 255,  70, 80, 90, 0};
}

// Turns RGBA bytes into an encoded picture in memory, dropping the alpha bytes when alpha is
// false. Each step of the loop reads four bytes, so the size of rgba must be a multiple of 4 and
// match w * h * 4.
std::vector<std::uint8_t> encode(const std::vector<std::uint8_t>& rgba, int w, int h,
                                 bool alpha, const char* type) {
  // gdk_pixbuf_new_from_data does not copy its input, so this vector must stay alive and unchanged
  // until the pixbuf is released below.
  std::vector<std::uint8_t> pixels;
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    pixels.insert(pixels.end(), rgba.begin() + std::ptrdiff_t(i), rgba.begin() + std::ptrdiff_t(i + 3));
    if (alpha) pixels.push_back(rgba[i + 3]);
  }
  // Sets the row length as well: rows are packed without padding, so three pixels take 12 bytes
  // with alpha and 9 without.
  int channels = alpha ? 4 : 3;
  GdkPixbuf* pb = gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, alpha, 8, w, h,
                                           w * channels, nullptr, nullptr);
  gchar* buf = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  // The last nullptr ends the variable list of option pairs; this call passes no options.
  bool ok = gdk_pixbuf_save_to_buffer(pb, &buf, &size, type, &error, nullptr);
  g_object_unref(pb);
  EXPECT_TRUE(ok) << (error ? error->message : "");
  if (error) g_error_free(error);
  // GLib allocated the buffer, so the bytes are copied out first and the buffer is then given back
  // with g_free. After a failed save the range is empty and so is the result.
  std::vector<std::uint8_t> out(buf, buf + size);
  g_free(buf);
  return out;
}

// Plain bitwise CRC-32 as PNG uses it, started from all ones and inverted at the end.
std::uint32_t crc32(const std::uint8_t* data, std::size_t n) {
  std::uint32_t c = 0xffffffffu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= data[i];
    // The term 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the
    // polynomial is mixed in for a set bit without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return c ^ 0xffffffffu;
}

// Appends the number with its highest byte first, as PNG stores integers: 100000 is 0x000186a0 and
// becomes 00 01 86 a0.
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(std::uint8_t(x >> s));
}

// A PNG whose header announces `w` x `h` pixels (with a valid checksum).
std::vector<std::uint8_t> png_announcing(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> v = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The chunk type is kept together with the data because a PNG checksum covers both, but not the
  // length in front.
  std::vector<std::uint8_t> chunk = {'I', 'H', 'D', 'R'};
  put32(chunk, w);
  put32(chunk, h);
  // Eight bits per channel and colour type 6, which is RGB with alpha, followed by the default
  // compression, filter and interlace methods.
  chunk.insert(chunk.end(), {8, 6, 0, 0, 0});
  // The length counts the data without the type: 4 + 4 bytes for the sides and 5 for the rest make
  // 13.
  put32(v, 13);
  v.insert(v.end(), chunk.begin(), chunk.end());
  put32(v, crc32(chunk.data(), chunk.size()));
  // The decoder learns the size once the first data chunk begins.
  std::vector<std::uint8_t> data = {'I', 'D', 'A', 'T', 0x78, 0x9c, 0x63, 0x00, 0x00};
  // The four type bytes are taken off, as above: 9 - 4 = 5.
  put32(v, std::uint32_t(data.size() - 4));
  v.insert(v.end(), data.begin(), data.end());
  put32(v, crc32(data.data(), data.size()));
  return v;
}

TEST(Image, FromRgbaChecksTheSize) {
  struct Case {
    const char* name;
    std::size_t bytes;
    std::uint64_t w, h;
    bool ok;
  };
  // 3 x 2 pixels need 3 * 2 * 4 = 24 bytes. With a side of zero the expected length is 0 and
  // matches the empty input, so the zero itself has to be refused. In the last row 2^32 * 2^32
  // wraps to 0 in 64 bits and would match the empty input as well, so the sides must be checked
  // before they are multiplied.
  const Case cases[] = {
      {"exact", 24, 3, 2, true},
      {"short", 23, 3, 2, false},
      {"long", 28, 3, 2, false},
      {"zero width", 0, 0, 2, false},
      {"zero height", 0, 3, 0, false},
      {"too wide", 4, image::kMaxSide + 1, 1, false},
      {"overflowing product", 0, 1ull << 32, 1ull << 32, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = image::from_rgba(std::vector<std::uint8_t>(c.bytes, 7), c.w, c.h);
    EXPECT_EQ(r.has_value(), c.ok);
  }
}

TEST(Image, DecodesPicturesToRgba) {
  auto rgba = sample_rgba();
  {
    // PNG is lossless, so the decoded bytes can be compared exactly with the ones that were
    // encoded.
    auto r = image::decode(encode(rgba, 3, 2, true, "png"));
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->width, 3u);
    EXPECT_EQ(r->height, 2u);
    EXPECT_EQ(r->rgba, rgba);
  }
  {
    // Without alpha every pixel comes out opaque.
    auto r = image::decode(encode(rgba, 3, 2, false, "png"));
    ASSERT_TRUE(r.has_value()) << r.error();
    // The encoded picture held 18 bytes of colour; the decoder is expected to add one alpha byte
    // per pixel, which brings it back to 24.
    ASSERT_EQ(r->rgba.size(), 24u);
    for (std::size_t i = 0; i < 24; i += 4) {
      SCOPED_TRACE(i);
      EXPECT_EQ(r->rgba[i], rgba[i]);
      EXPECT_EQ(r->rgba[i + 1], rgba[i + 1]);
      EXPECT_EQ(r->rgba[i + 2], rgba[i + 2]);
      // Holds as well for the pixels whose alpha in the sample was 128 and 0, since that byte was
      // dropped before encoding.
      EXPECT_EQ(r->rgba[i + 3], 255);
    }
  }
}

TEST(Image, RefusesDamagedAndOversizedPictures) {
  auto png = encode(sample_rgba(), 3, 2, true, "png");
  // The first half of a good file: it opens like a valid PNG, so the damage shows up later than in
  // the text row.
  std::vector<std::uint8_t> truncated(png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2));
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"text", {'h', 'e', 'l', 'l', 'o'}},
      {"truncated", truncated},
      {"announces a huge picture", png_announcing(100000, 100000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(image::decode(c.bytes).has_value());
  }
  // Checked again for its message. The pixel data in this file is incomplete as well, so the text
  // is what tells that the announced size was the reason for the refusal.
  auto huge = image::decode(png_announcing(100000, 100000));
  ASSERT_FALSE(huge.has_value());
  EXPECT_EQ(huge.error(), "the image is too large");
}

TEST(Image, LoadsFiles) {
  std::string dir = ::testing::TempDir();
  std::string file = dir + "/fw_image_test.png";
  auto png = encode(sample_rgba(), 3, 2, true, "png");
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  }
  auto r = image::load(file);
  // Removed before the assertions, because a failing ASSERT returns from the test at once.
  std::remove(file.c_str());
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->rgba, sample_rgba());
  EXPECT_FALSE(image::load(dir + "/no-such-file.png").has_value());
  // On Linux a directory can be opened for reading, so a successful open is not enough to accept
  // the path.
  EXPECT_FALSE(image::load(dir).has_value()) << "a directory is no picture";
}

// A FIFO would block a reader until someone writes; it is refused at once.
TEST(Image, RefusesAFifoWithoutWaitingForAWriter) {
  std::string fifo = ::testing::TempDir() + "/fw_image_test.fifo";
  // Clears a leftover of the same name; mkfifo fails when the path already exists.
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  // Only the outcome's text crosses the thread, as "loaded" or the error.
  auto loading = std::async(std::launch::async, [&]() -> std::string {
    // Runs on its own thread, so a load that blocks cannot hang the test thread, which watches it
    // with a time limit.
    auto r = image::load(fifo);
    return r ? std::string("loaded") : r.error();
  });
  if (loading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "loading a FIFO waited for a writer";
    // Release the reader so the test can end.
    int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    // With O_NONBLOCK the open fails instead of waiting when no reader is there, hence the test
    // for a negative result. When a reader is waiting, opening wakes it and closing gives it end
    // of file.
    if (w >= 0) ::close(w);
  }
  // Blocks until load returns, so it has to come after the waiting reader was released.
  std::string outcome = loading.get();
  std::remove(fifo.c_str());
  EXPECT_EQ(outcome, "the path does not name a regular file");
}

TEST(ImageTable, KeepsImagesPerOwner) {
  image::Table table;
  // The sizes match their dimensions, 24 bytes for 3 x 2 and 4 for 1 x 1, so from_rgba is known to
  // succeed and may be dereferenced directly.
  auto a = table.add("main", *image::from_rgba(sample_rgba(), 3, 2));
  auto b = table.add("other", *image::from_rgba(std::vector<std::uint8_t>(4, 1), 1, 1));
  ASSERT_TRUE(a && b);
  // Ids differ between owners too, so one number cannot mean a different image in each web view.
  EXPECT_NE(*a, *b);
  ASSERT_NE(table.get("main", *a), nullptr);
  EXPECT_EQ(table.get("main", *a)->width, 3u);
  EXPECT_EQ(table.get("other", *a), nullptr) << "another web view cannot reach it";
  EXPECT_EQ(table.get("main", *b), nullptr);
  // Removing with the wrong owner reports false and must leave the image in place, which the next
  // line confirms.
  EXPECT_FALSE(table.remove("other", *a));
  EXPECT_NE(table.get("main", *a), nullptr);
  EXPECT_TRUE(table.remove("main", *a));
  EXPECT_EQ(table.get("main", *a), nullptr);
  // A second removal reports false here, although the "resources|close" command answers such a
  // repeat with success.
  EXPECT_FALSE(table.remove("main", *a));
}

TEST(ImageTable, BoundsImagesPerOwner) {
  image::Table table;
  for (std::size_t i = 0; i < image::Table::kMaxPerOwner; ++i)
    ASSERT_TRUE(table.add("main", *image::from_rgba({0, 0, 0, 0}, 1, 1)).has_value());
  // The loop filled the owner up to the limit exactly; this is the first image beyond it.
  EXPECT_FALSE(table.add("main", *image::from_rgba({0, 0, 0, 0}, 1, 1)).has_value());
  // The limit is counted for each owner, so a full "main" does not take room from "other".
  EXPECT_TRUE(table.add("other", *image::from_rgba({0, 0, 0, 0}, 1, 1)).has_value());
}

}  // namespace
