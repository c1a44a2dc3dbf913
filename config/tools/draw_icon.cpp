// Build-time tool: draws the application's icon (a purple-to-magenta square
// with soft corners, an open book in light colours and a small round badge at
// its lower right) at any size, and writes it as
//
//   draw_icon cpp OUT.cpp        the 32 x 32 RGBA default window icon as C++ data
//   draw_icon png SIZE OUT.png   one bundle icon
//   draw_icon ico OUT.ico        a Windows icon holding 16, 32, 48 and 256 pixels
//
// Only the four corners outside the rounded square are transparent.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Rgba {
  double r, g, b, a;  // premultiplied while compositing
};

Rgba over(Rgba top, Rgba below) {
  const double k = 1.0 - top.a;
  return {top.r + below.r * k, top.g + below.g * k, top.b + below.b * k, top.a + below.a * k};
}

Rgba solid(int r, int g, int b, double alpha = 1.0) {
  return {r / 255.0 * alpha, g / 255.0 * alpha, b / 255.0 * alpha, alpha};
}

Rgba mix(Rgba x, Rgba y, double t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
          x.a + (y.a - x.a) * t};
}

// Signed distance to a rounded square covering the unit square.
double rounded_square_distance(double u, double v, double radius) {
  const double qx = std::abs(u - 0.5) - (0.5 - radius);
  const double qy = std::abs(v - 0.5) - (0.5 - radius);
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

// The colour of one point of the picture, in unit coordinates.
Rgba sample(double u, double v) {
  if (rounded_square_distance(u, v, 0.22) > 0.0) return {0, 0, 0, 0};

  // Background: purple at the top left shading into magenta at the bottom right.
  Rgba colour = mix(solid(0x5b, 0x2a, 0xc9), solid(0xd9, 0x2f, 0xa8), (u + v) / 2.0);

  // The open book: two pages whose top and bottom edges sag towards the spine.
  const double from_spine = std::abs(u - 0.5);
  if (from_spine <= 0.32) {
    const double sag = 0.05 * (1.0 - from_spine / 0.32);
    const double top = 0.27 + sag;
    const double bottom = 0.71 + sag * 0.6;
    if (v >= top && v <= bottom) {
      // Page edges and the spine in lavender, the pages near white.
      Rgba page = u < 0.5 ? solid(0xfb, 0xf7, 0xff) : solid(0xef, 0xe6, 0xff);
      if (from_spine < 0.018) page = solid(0xc7, 0xb2, 0xf2);
      // Faint lines of text on each page.
      const double line = std::fmod((v - top) / 0.075, 1.0);
      if (from_spine > 0.06 && from_spine < 0.27 && v > top + 0.06 && v < bottom - 0.05 &&
          line < 0.28)
        page = mix(page, solid(0xb9, 0xa3, 0xe8), 0.55);
      colour = over(page, colour);
    } else if (v > bottom && v <= bottom + 0.035) {
      colour = over(solid(0x3b, 0x16, 0x7a, 0.45), colour);  // shadow under the book
    }
  }

  // The badge: a warm disc with a light ring at the lower right.
  const double badge = std::hypot(u - 0.77, v - 0.77);
  if (badge <= 0.155) colour = over(solid(0xff, 0xf4, 0xfa), colour);
  if (badge <= 0.12) colour = over(solid(0xff, 0xb8, 0x2e), colour);
  return colour;
}

// Eight by eight samples a pixel smooth the rounded corners and the book's edges.
std::vector<std::uint8_t> render(int size) {
  constexpr int kSub = 8;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      Rgba sum{0, 0, 0, 0};
      for (int sy = 0; sy < kSub; ++sy)
        for (int sx = 0; sx < kSub; ++sx) {
          const Rgba s = sample((x + (sx + 0.5) / kSub) / size, (y + (sy + 0.5) / kSub) / size);
          sum = {sum.r + s.r, sum.g + s.g, sum.b + s.b, sum.a + s.a};
        }
      const double n = kSub * kSub;
      const double a = sum.a / n;
      auto channel = [&](double premultiplied) {
        const double straight = a > 0 ? premultiplied / n / a : 0.0;
        return static_cast<std::uint8_t>(std::lround(std::clamp(straight, 0.0, 1.0) * 255.0));
      };
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      p[0] = channel(sum.r);
      p[1] = channel(sum.g);
      p[2] = channel(sum.b);
      p[3] = static_cast<std::uint8_t>(std::lround(std::clamp(a, 0.0, 1.0) * 255.0));
      if (p[3] == 0) p[0] = p[1] = p[2] = 0;
    }
  }
  return rgba;
}

int write_cpp(const char* path) {
  constexpr int kSize = 32;
  const auto rgba = render(kSize);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "// Generated at build time by draw_icon; do not edit.\n"
      << "#include \"config/generated_data.hpp\"\n\n"
      << "namespace vorlu::config::generated {\n\nnamespace {\n\n"
      << "static_assert(kWindowIconSize == " << kSize << ");\n"
      << "constexpr std::uint8_t kWindowIcon[" << rgba.size() << "] = {";
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    if (i % 16 == 0) out << "\n   ";
    out << ' ' << static_cast<unsigned>(rgba[i]) << ',';
  }
  out << "\n};\n\n}  // namespace\n\n"
      << "std::span<const std::uint8_t> window_icon_rgba() { return kWindowIcon; }\n\n"
      << "}  // namespace vorlu::config::generated\n";
  out.close();
  return out ? 0 : 1;
}

struct PixbufDeleter {
  void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};

// PNG bytes of the icon at `size`, through gdk-pixbuf's own PNG writer.
bool png_bytes(int size, std::vector<std::uint8_t>& out) {
  auto rgba = render(size);
  std::unique_ptr<GdkPixbuf, PixbufDeleter> pixbuf(gdk_pixbuf_new_from_data(
      rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, size, size, size * 4, nullptr, nullptr));
  if (!pixbuf) return false;
  gchar* buffer = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &length, "png", &error, nullptr)) {
    std::fprintf(stderr, "draw_icon: %s\n", error ? error->message : "png encoding failed");
    g_clear_error(&error);
    return false;
  }
  out.assign(reinterpret_cast<std::uint8_t*>(buffer), reinterpret_cast<std::uint8_t*>(buffer) + length);
  g_free(buffer);
  return true;
}

bool write_bytes(const char* path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

void put16(std::vector<std::uint8_t>& v, unsigned x) {
  v.push_back(x & 0xff);
  v.push_back((x >> 8) & 0xff);
}
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  put16(v, x & 0xffff);
  put16(v, x >> 16);
}

// One image of an ICO file in the classic form that every reader accepts:
// a 32-bit BGRA bitmap, rows bottom to top, followed by its 1-bit AND mask.
std::vector<std::uint8_t> ico_bitmap(int size) {
  const auto rgba = render(size);
  std::vector<std::uint8_t> dib;
  put32(dib, 40);                   // header size
  put32(dib, size);                 // width
  put32(dib, 2 * size);             // height of colour and mask together
  put16(dib, 1);                    // planes
  put16(dib, 32);                   // bits a pixel
  put32(dib, 0);                    // no compression
  put32(dib, 0);                    // image size may be 0 when uncompressed
  put32(dib, 0);
  put32(dib, 0);
  put32(dib, 0);
  put32(dib, 0);
  for (int y = size - 1; y >= 0; --y)
    for (int x = 0; x < size; ++x) {
      const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      dib.insert(dib.end(), {p[2], p[1], p[0], p[3]});
    }
  const int mask_row = ((size + 31) / 32) * 4;
  for (int y = size - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(mask_row, 0);
    for (int x = 0; x < size; ++x)
      if (rgba[(static_cast<std::size_t>(y) * size + x) * 4 + 3] == 0)
        row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    dib.insert(dib.end(), row.begin(), row.end());
  }
  return dib;
}

// An ICO directory of several sizes.
int write_ico(const char* path) {
  constexpr std::array kSizes{16, 32, 48, 256};
  std::vector<std::vector<std::uint8_t>> images;
  for (int size : kSizes) images.push_back(ico_bitmap(size));
  std::vector<std::uint8_t> ico;
  put16(ico, 0);
  put16(ico, 1);  // icon
  put16(ico, kSizes.size());
  std::uint32_t offset = 6 + 16 * kSizes.size();
  for (std::size_t i = 0; i < kSizes.size(); ++i) {
    ico.push_back(kSizes[i] >= 256 ? 0 : kSizes[i]);
    ico.push_back(kSizes[i] >= 256 ? 0 : kSizes[i]);
    ico.push_back(0);  // no palette
    ico.push_back(0);
    put16(ico, 1);   // planes
    put16(ico, 32);  // bits a pixel
    put32(ico, images[i].size());
    put32(ico, offset);
    offset += images[i].size();
  }
  for (const auto& image : images) ico.insert(ico.end(), image.begin(), image.end());
  return write_bytes(path, ico) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "cpp" && argc == 3) return write_cpp(argv[2]);
  if (mode == "png" && argc == 4) {
    const int size = std::atoi(argv[2]);
    std::vector<std::uint8_t> png;
    if (size < 1 || size > 1024 || !png_bytes(size, png)) return 1;
    return write_bytes(argv[3], png) ? 0 : 1;
  }
  if (mode == "ico" && argc == 3) return write_ico(argv[2]);
  std::fprintf(stderr, "usage: %s cpp OUT.cpp | png SIZE OUT.png | ico OUT.ico\n", argv[0]);
  return 2;
}
