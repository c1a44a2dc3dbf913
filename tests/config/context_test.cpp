// The application context as the built-in configuration assembles it: names,
// version, icons, the packaged placeholder page, and what it leaves unset.
#include <brotli/decode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "config/context.hpp"

namespace {

using vorlu::config::generate_context;
using vorlu::config::packaged_assets;

// Compares the context that generate_context assembles with literals, with files in the source
// tree and with a second build of itself. source_file gives the expected bytes of the placeholder
// page, and brotli_decode unpacks the stored copy independently of the asset reader, so both ways
// to the page are checked against the same file. A file that cannot be opened reads as empty,
// which is why the page tests assert its size before they look at its content. Tests that need a
// context build their own and share no state.
std::string source_file(const std::string& relative) {
  std::ifstream in(std::string(VORLU_TEST_SOURCE_DIR) + "/" + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::optional<std::string> brotli_decode(std::span<const std::uint8_t> packed) {
  // BrotliDecoderDecompress takes the buffer's capacity in size and leaves the decoded length
  // there. The 472-byte page fits easily; a stream that unpacks to more than 64 KiB would give
  // nullopt.
  std::string out(64 * 1024, '\0');
  std::size_t size = out.size();
  if (BrotliDecoderDecompress(packed.size(), packed.data(), &size,
                              reinterpret_cast<std::uint8_t*>(out.data())) !=
      BROTLI_DECODER_RESULT_SUCCESS)
    return std::nullopt;
  out.resize(size);
  return out;
}

TEST(Context, PlaceholderPageIsTheOneAsset) {
  const auto context = generate_context(packaged_assets());
  ASSERT_NE(context.assets, nullptr);
  // Asserted, not just expected, because the lines below index entry 0.
  ASSERT_EQ(context.assets->entries.size(), 1u);
  EXPECT_EQ(context.assets->entries[0].key, "/index.html");
  EXPECT_TRUE(context.assets->global_csp_hashes.empty());
  EXPECT_TRUE(context.assets->page_csp_hashes.empty());

  const std::string on_disk = source_file("config/dist-stub/index.html");
  // Stops here if the file is missing or was edited; a change to the page needs this number
  // changed, here and in the shape test.
  ASSERT_EQ(on_disk.size(), 472u);
  // The stored bytes are a Brotli stream of the page, smaller than the page.
  EXPECT_LT(context.assets->entries[0].brotli.size(), on_disk.size());
  // A failed decode is nullopt, which never equals a string, so it shows as an ordinary mismatch.
  EXPECT_EQ(brotli_decode(context.assets->entries[0].brotli), on_disk);

  const auto page = context.assets->read("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(*page, on_disk);
  // Lookup is by exact key: the leading slash and the letter case count, a trailing slash is not
  // dropped, and "/" does not fall back to the index page.
  for (std::string_view missing : {"/index.htm", "/favicon.ico", "index.html", "/INDEX.HTML",
                                   "/index.html/", "", "/"}) {
    SCOPED_TRACE(missing);
    EXPECT_EQ(context.assets->read(missing), std::nullopt);
  }
}

TEST(Context, PlaceholderPageShape) {
  const std::string page = source_file("config/dist-stub/index.html");
  ASSERT_EQ(page.size(), 472u);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Splits at line feeds and leaves start just past the last one. "a\nb\n" gives two lines with
  // start at 4, the size; without the final line feed "b" would not be collected and start would
  // stay at 2.
  for (std::size_t nl; (nl = page.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(page.substr(start, nl - start));
  EXPECT_EQ(start, page.size()) << "the last line ends in a line feed";
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines.front(), "<!doctype html>");
  EXPECT_EQ(lines[1], "<!--");
  EXPECT_EQ(lines[8], "-->");
  EXPECT_EQ(lines.back(), "<html><body></body></html>");
  EXPECT_EQ(page.find('\r'), std::string::npos);
  for (std::string_view absent : {"<script", "<style", "-->\n<!--"})
    EXPECT_EQ(page.find(absent), std::string::npos) << absent;
}

TEST(Context, PackageIdentity) {
  const auto context = generate_context(packaged_assets());
  const auto& package = context.package;
  EXPECT_EQ(package.name, "Vorlu-kb");
  EXPECT_EQ(package.name, context.config.product_name);
  // The parsed form of the "1.1.0" in the configuration; both must change together.
  EXPECT_EQ(package.version.major, 1u);
  EXPECT_EQ(package.version.minor, 1u);
  EXPECT_EQ(package.version.patch, 0u);
  EXPECT_TRUE(package.version.pre_release.empty());
  EXPECT_TRUE(package.version.build.empty());
  EXPECT_EQ(package.authors, "Vorlu");
  EXPECT_EQ(package.description, "Vorlu desktop standalone \xE2\x80\x94 kb");
  // The size counts bytes: 28 ASCII characters plus three bytes for the UTF-8 dash make 31.
  EXPECT_EQ(package.description.size(), 31u);
  EXPECT_EQ(package.package_name, "vorlu_kb");
}

TEST(Context, BuiltinConfiguration) {
  const auto context = generate_context(packaged_assets());
  const auto& config = context.config;
  EXPECT_EQ(config.product_name, "Vorlu-kb");
  EXPECT_EQ(config.version, "1.1.0");
  EXPECT_EQ(config.identifier, "io.vorlu.desktop.kb");
  EXPECT_EQ(config.frontend_dist, "../dist-stub");
  // An unset optional is not the same as an empty string; the address and both policies must be
  // absent altogether.
  EXPECT_EQ(config.dev_url, std::nullopt);
  EXPECT_TRUE(config.with_global_api);
  EXPECT_TRUE(config.windows.empty());
  EXPECT_EQ(config.csp, std::nullopt);
  EXPECT_EQ(config.dev_csp, std::nullopt);
  EXPECT_TRUE(config.plugins.empty());
  EXPECT_FALSE(config.tray_icon);

  // A default-constructed value supplies the expected width, so that check follows the framework's
  // default, while the fields compared with literals are pinned.
  const fw::PackagingDefaults defaults;
  EXPECT_EQ(config.packaging.rpm_release, "1");
  EXPECT_EQ(config.packaging.macos_minimum_system_version, "10.13");
  EXPECT_EQ(config.packaging.ios_minimum_system_version, "14.0");
  EXPECT_EQ(config.packaging.dmg_window_width, defaults.dmg_window_width);
  EXPECT_EQ(config.packaging.android_min_sdk, 24);
  EXPECT_EQ(config.packaging.android_version_code, std::nullopt);

  const std::vector<std::string> names{"32x32.png", "128x128.png", "128x128@2x.png", "icon.png",
                                       "icon.ico"};
  ASSERT_EQ(config.bundle_icons.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(config.bundle_icons[i]);
    // Only the file name and its directory are compared with fixed text, since the rest of the
    // absolute path depends on where the tree lies.
    const std::filesystem::path path(config.bundle_icons[i]);
    EXPECT_TRUE(path.is_absolute());
    EXPECT_EQ(path.filename(), names[i]);
    EXPECT_EQ(path.parent_path().filename(), "desktop-icons");
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
  }
}

TEST(Context, BundleIconsLoadAtTheirSizes) {
  const auto context = generate_context(packaged_assets());
  // In the order of bundle_icons. The "128x128@2x" file has double density and so is 256 pixels
  // wide, and the .ico file is expected to load at 256.
  const int sizes[] = {32, 128, 256, 512, 256};
  ASSERT_EQ(context.config.bundle_icons.size(), std::size(sizes));
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    SCOPED_TRACE(context.config.bundle_icons[i]);
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(context.config.bundle_icons[i].c_str(), &error);
    // On failure the loader returns null and fills error, whose message then explains which
    // problem the file had.
    ASSERT_NE(pixbuf, nullptr) << (error ? error->message : "");
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), sizes[i]);
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), sizes[i]);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
    // The loader hands over a reference that the caller owns, so it is released in each round.
    g_object_unref(pixbuf);
  }
}

TEST(Context, DefaultWindowIcon) {
  const auto context = generate_context(packaged_assets());
  ASSERT_TRUE(context.default_window_icon.has_value());
  const fw::Icon& icon = *context.default_window_icon;
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  // 32 * 32 pixels at four bytes each make 4096.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Rows follow one another without padding, and alpha is the fourth byte of a pixel: (16, 0) is
  // at 16 * 4 + 3 = 67, and (31, 31) is at 4095, the last byte.
  auto alpha = [&](int x, int y) { return icon.rgba[(y * 32 + x) * 4 + 3]; };

  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) {
    SCOPED_TRACE(testing::Message() << x << "," << y);
    EXPECT_EQ(alpha(x, y), 0);
  }
  for (auto [x, y] : {std::pair{16, 16}, {15, 15}, {16, 0}, {0, 16}, {31, 16}, {16, 31}}) {
    SCOPED_TRACE(testing::Message() << x << "," << y);
    EXPECT_EQ(alpha(x, y), 255);
  }
  // Transparency only in the four corners.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // A pixel is in a corner when it is under 8 from the nearest edge on both axes. (3, 5) is;
      // (16, 0) is not, as its x distance is 15. Within the corner squares only the outermost
      // pixels are checked, by the first loop.
      const bool in_corner = std::min(x, 31 - x) < 8 && std::min(y, 31 - y) < 8;
      if (!in_corner) {
        EXPECT_EQ(alpha(x, y), 255) << x << "," << y;
      }
    }
  // The picture is borrowed, not copied: the same bytes on every build.
  EXPECT_EQ(icon.rgba.data(), vorlu::config::default_window_icon().rgba.data());
}

TEST(Context, NoDockIconNoIsolationOneGlobalApiScript) {
  const auto context = generate_context(packaged_assets());
  EXPECT_FALSE(context.dock_icon.has_value());
  EXPECT_FALSE(context.isolation_layer);
  ASSERT_TRUE(context.global_api_scripts.has_value());
  ASSERT_EQ(context.global_api_scripts->size(), 1u);
  EXPECT_FALSE(context.global_api_scripts->front().empty());
  // Comparing addresses shows that the entry refers to the very text page_api_script() returns,
  // not to a copy of it.
  EXPECT_EQ(context.global_api_scripts->front().data(), fw::page_api_script().data());
}

TEST(Context, BuildingTwiceGivesEqualValues) {
  const auto a = generate_context(packaged_assets());
  const auto b = generate_context(packaged_assets());
  EXPECT_EQ(a.config.product_name, b.config.product_name);
  EXPECT_EQ(a.config.version, b.config.version);
  EXPECT_EQ(a.config.identifier, b.config.identifier);
  EXPECT_EQ(a.config.frontend_dist, b.config.frontend_dist);
  EXPECT_EQ(a.config.bundle_icons, b.config.bundle_icons);
  EXPECT_EQ(a.package.name, b.package.name);
  EXPECT_EQ(a.package.version, b.package.version);
  EXPECT_EQ(a.package.description, b.package.description);
  ASSERT_TRUE(a.default_window_icon && b.default_window_icon);
  // Compares the pixels themselves, whereas the icon test above compares addresses.
  EXPECT_TRUE(std::ranges::equal(a.default_window_icon->rgba, b.default_window_icon->rgba));
  ASSERT_TRUE(a.assets && b.assets);
  EXPECT_EQ(a.assets->read("/index.html"), b.assets->read("/index.html"));

  // Manifests and table, entry by entry.
  ASSERT_EQ(a.authority.manifests.size(), b.authority.manifests.size());
  // Both iterators advance together but only the first is tested against its end, so the size
  // assertion before the loop is what keeps mb in range. The permission and table loops below rely
  // on the same guard.
  for (auto ma = a.authority.manifests.begin(), mb = b.authority.manifests.begin();
       ma != a.authority.manifests.end(); ++ma, ++mb) {
    SCOPED_TRACE(ma->first);
    EXPECT_EQ(ma->first, mb->first);
    ASSERT_EQ(ma->second.permissions.size(), mb->second.permissions.size());
    for (auto pa = ma->second.permissions.begin(), pb = mb->second.permissions.begin();
         pa != ma->second.permissions.end(); ++pa, ++pb) {
      EXPECT_EQ(pa->first, pb->first);
      EXPECT_EQ(pa->second.commands_allow, pb->second.commands_allow);
      EXPECT_EQ(pa->second.commands_deny, pb->second.commands_deny);
    }
    EXPECT_EQ(ma->second.default_set.has_value(), mb->second.default_set.has_value());
    // A set present on one side only has already failed the check above; this condition avoids
    // reading an empty optional.
    if (ma->second.default_set && mb->second.default_set) {
      EXPECT_EQ(ma->second.default_set->permissions, mb->second.default_set->permissions);
    }
  }
  ASSERT_EQ(a.authority.allow.size(), b.authority.allow.size());
  for (auto ka = a.authority.allow.begin(), kb = b.authority.allow.begin();
       ka != a.authority.allow.end(); ++ka, ++kb) {
    SCOPED_TRACE(ka->first);
    EXPECT_EQ(ka->first, kb->first);
    ASSERT_EQ(ka->second.size(), kb->second.size());
    for (std::size_t i = 0; i < ka->second.size(); ++i) {
      EXPECT_EQ(ka->second[i].context.kind, kb->second[i].context.kind);
      // The grant's context is compared by kind and source text; the compiled patterns are not
      // compared here.
      EXPECT_EQ(ka->second[i].context.pattern_text, kb->second[i].context.pattern_text);
    }
  }
  EXPECT_EQ(a.authority.app_manifest_present, b.authority.app_manifest_present);
}

}  // namespace
