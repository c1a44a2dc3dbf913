// Images of the core "image" group: RGBA pixels decoded with gdk-pixbuf,
// and the table that keeps them by resource id for the page that made them.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fw::core::image {

struct Image {
  std::vector<std::uint8_t> rgba;  // rows top to bottom, 8 bits a channel, not premultiplied
  std::uint32_t width = 0, height = 0;
};

// Bounds against pictures that would take more memory than any icon or
// picture of a page reasonably needs.
inline constexpr std::uint32_t kMaxSide = 16384;
inline constexpr std::uint64_t kMaxPixels = 64ull * 1024 * 1024;
inline constexpr std::uint64_t kMaxFileBytes = 64ull * 1024 * 1024;

// Raw pixels: width * height * 4 bytes.
std::expected<Image, std::string> from_rgba(std::vector<std::uint8_t> rgba, std::uint64_t width,
                                            std::uint64_t height);
// An encoded picture (PNG, JPEG, ICO, ... whatever gdk-pixbuf reads).
std::expected<Image, std::string> decode(std::span<const std::uint8_t> bytes);
// An encoded picture read from a regular file; anything else (a directory,
// FIFO or device) is refused without reading from it.
std::expected<Image, std::string> load(const std::string& path);

// Images by resource id, each visible only to the window that made it.
class Table {
 public:
  static constexpr std::size_t kMaxPerOwner = 512;
  std::expected<std::uint64_t, std::string> add(std::string owner, Image image);
  std::shared_ptr<const Image> get(std::string_view owner, std::uint64_t rid) const;
  // True when there was such an image (of that owner) to free.
  bool remove(std::string_view owner, std::uint64_t rid);

 private:
  struct Entry {
    std::string owner;
    std::shared_ptr<const Image> image;
  };
  mutable std::mutex mutex_;
  std::map<std::uint64_t, Entry> entries_;
  std::uint64_t next_ = 1;
};

// The process's table.
Table& table();

}  // namespace fw::core::image
