// Decoding pictures into RGBA with gdk-pixbuf, and the resource table of images.
#include "framework/core/image.hpp"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "framework/app/gobject_ptr.hpp"

namespace fw::core::image {

namespace {

// Turns raw pixels, encoded bytes or a file into one form, tightly packed RGBA, and keeps finished
// images in a table keyed by number and checked by owner. A file runs through load, decode and
// from_pixbuf: its bytes are collected, fed to a gdk-pixbuf loader and copied out, while from_rgba
// only checks the numbers it is given. Both routes ask size_allowed before they accept a picture.
// Failures come back as text, and nothing enters the table until a caller hands an Image to
// Table::add. Only the table is shared state, and its mutex guards it.
constexpr const char* kBadSize = "the pixel data does not match width * height * 4";
constexpr const char* kEmpty = "an image needs a width and a height above 0";
constexpr const char* kTooLarge = "the image is too large";
constexpr const char* kUndecodable = "the data is not a picture this system can read";
constexpr const char* kUnreadable = "the file cannot be read";
constexpr const char* kNotAFile = "the path does not name a regular file";
constexpr const char* kTooMany = "too many images are open; close some first";

// The sides are tested before the product, so w * h cannot overflow even for huge 64-bit input.
// 16384 x 4096 is exactly kMaxPixels and passes; 16384 x 4097 does not.
bool size_allowed(std::uint64_t w, std::uint64_t h) {
  return w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

struct SizeGuard {
  bool too_large = false;
};

// Called from inside the loader's write or close, once the picture's header has given its size.
// The flag tells decode why the loader then fails, so that it can report the size and not a broken
// picture.
void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* guard = static_cast<SizeGuard*>(data);
  if (width <= 0 || height <= 0 || !size_allowed(std::uint64_t(width), std::uint64_t(height))) {
    guard->too_large = true;
    // A size of zero makes the decoder stop before it allocates anything.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
  }
}

std::expected<Image, std::string> from_pixbuf(GdkPixbuf* source) {
  GObjectPtr<GdkPixbuf> rgba;
  if (gdk_pixbuf_get_has_alpha(source) && gdk_pixbuf_get_n_channels(source) == 4) {
    rgba = GObjectPtr<GdkPixbuf>::borrow(source);
  } else {
    // FALSE means that no colour is turned transparent, so the three zeros are ignored and the
    // added alpha is opaque. The call makes a new pixbuf or returns null, which the next check
    // catches.
    rgba = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(source, FALSE, 0, 0, 0));
  }
  if (!rgba || gdk_pixbuf_get_bits_per_sample(rgba.get()) != 8 ||
      gdk_pixbuf_get_n_channels(rgba.get()) != 4) {
    return std::unexpected(kUndecodable);
  }
  int w = gdk_pixbuf_get_width(rgba.get());
  int h = gdk_pixbuf_get_height(rgba.get());
  int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
  Image out;
  out.width = std::uint32_t(w);
  out.height = std::uint32_t(h);
  out.rgba.resize(std::size_t(w) * std::size_t(h) * 4);
  // Rows are copied one by one because a pixbuf may pad them. With width 3 and a stride of 16, row
  // 1 is read from offset 16 but written at offset 12.
  for (int y = 0; y < h; ++y) {
    std::copy_n(pixels + std::size_t(y) * std::size_t(stride), std::size_t(w) * 4,
                out.rgba.begin() + std::ptrdiff_t(std::size_t(y) * std::size_t(w) * 4));
  }
  return out;
}

// Closes the descriptor on every way out of load. Copying is deleted because two owners would
// close the same number twice; a negative number from a failed open is left alone.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::expected<Image, std::string> from_rgba(std::vector<std::uint8_t> rgba, std::uint64_t width,
                                            std::uint64_t height) {
  if (width == 0 || height == 0) return std::unexpected(kEmpty);
  if (!size_allowed(width, height)) return std::unexpected(kTooLarge);
  // Safe from wrapping only after size_allowed: the largest product is 268435456 bytes. A 2 x 2
  // image needs exactly 16.
  if (rgba.size() != width * height * 4) return std::unexpected(kBadSize);
  return Image{std::move(rgba), std::uint32_t(width), std::uint32_t(height)};
}

std::expected<Image, std::string> decode(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::unexpected(kUndecodable);
  auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  SizeGuard guard;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &guard);
  GErrorPtr error;
  bool ok = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), error.out());
  // Closing is needed on every path, also after a failed write.
  GErrorPtr close_error;
  bool closed = gdk_pixbuf_loader_close(loader.get(), close_error.out());
  // Tested first, since a refused size also makes the write or the close fail and would otherwise
  // read as undecodable. A failing close matters by itself too: data that ends early may be
  // noticed only there.
  if (guard.too_large) return std::unexpected(kTooLarge);
  if (!ok || !closed) return std::unexpected(kUndecodable);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // borrowed
  if (pixbuf == nullptr) return std::unexpected(kUndecodable);
  return from_pixbuf(pixbuf);
}

std::expected<Image, std::string> load(const std::string& path) {
  // A FIFO or a device would block the reader or act on being opened: only a
  // regular file is opened, and the open never waits.
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) return std::unexpected(kUnreadable);
  if (!S_ISREG(before.st_mode)) return std::unexpected(kNotAFile);
  // O_NONBLOCK keeps the open from waiting if a FIFO has taken the file's place, O_NOCTTY keeps a
  // terminal from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of executed
  // programs.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(kUnreadable);
  // The path may have been swapped between the look and the open.
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return std::unexpected(kUnreadable);
  if (!S_ISREG(opened.st_mode)) return std::unexpected(kNotAFile);
  if (std::uint64_t(opened.st_size) > kMaxFileBytes) return std::unexpected(kTooLarge);
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(kUnreadable);
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
    // Checked again while reading, because a file can grow after fstat or report a size smaller
    // than what it delivers.
    if (bytes.size() > kMaxFileBytes) return std::unexpected(kTooLarge);
  }
  return decode(bytes);
}

// Counting and inserting happen under one lock, so two threads cannot both take an owner's last
// place. With 512 images held, the next add fails. Ids count up and are not handed out again after
// a remove, so a stale id does not reach a newer image.
std::expected<std::uint64_t, std::string> Table::add(std::string owner, Image image) {
  std::lock_guard lock(mutex_);
  std::size_t owned = 0;
  for (const auto& [rid, e] : entries_) owned += e.owner == owner;
  if (owned >= kMaxPerOwner) return std::unexpected(kTooMany);
  std::uint64_t rid = next_++;
  entries_.emplace(rid, Entry{std::move(owner), std::make_shared<const Image>(std::move(image))});
  return rid;
}

// An unknown id and another owner's id give the same nullptr. The shared pointer keeps the pixels
// alive for the caller even if the entry is removed meanwhile.
std::shared_ptr<const Image> Table::get(std::string_view owner, std::uint64_t rid) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(rid);
  if (it == entries_.end() || it->second.owner != owner) return nullptr;
  return it->second.image;
}

bool Table::remove(std::string_view owner, std::uint64_t rid) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(rid);
  if (it == entries_.end() || it->second.owner != owner) return false;
  entries_.erase(it);
  return true;
}

Table& table() {
  static Table t;
  return t;
}

}  // namespace fw::core::image
