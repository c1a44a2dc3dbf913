// The application context: everything the framework knows about the
// application before its first window exists. Built once by the application,
// handed to AppBuilder::build, never changed afterwards.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/channel/acl.hpp"

namespace fw {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;
  // Semantic Versioning 2.0.0.
  static std::expected<SemVer, std::string> parse(std::string_view text);
  bool operator==(const SemVer&) const = default;
};

struct PackagingDefaults {
  std::string rpm_release = "1";
  std::string macos_minimum_system_version = "10.13";
  std::string ios_minimum_system_version = "14.0";
  int dmg_window_width = 660, dmg_window_height = 400;
  int dmg_app_x = 180, dmg_app_y = 170;
  int dmg_applications_x = 480, dmg_applications_y = 170;
  int android_min_sdk = 24;
  std::optional<std::uint32_t> android_version_code;
};

struct BuiltinConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string frontend_dist;  // folder of the packaged assets, relative to the configuration
  std::optional<std::string> dev_url;
  bool with_global_api = false;
  std::vector<std::string> bundle_icons;
  std::vector<nlohmann::json> windows;  // windows the framework opens by itself
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  std::map<std::string, nlohmann::json> plugins;
  bool tray_icon = false;
  PackagingDefaults packaging;
};

struct PackageIdentity {
  std::string name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

struct AssetEntry {
  std::string_view key;                 // "/index.html"
  std::span<const std::uint8_t> brotli;  // compressed bytes
};

// Packaged pages, stored Brotli-compressed in constant data.
struct PackagedAssets {
  std::span<const AssetEntry> entries;
  std::vector<std::string> global_csp_hashes;
  std::map<std::string, std::vector<std::string>> page_csp_hashes;
  // The decompressed bytes of `key` (exact match), decompressed on each read.
  std::optional<std::string> read(std::string_view key) const;
};

struct Icon {
  std::span<const std::uint8_t> rgba;  // rows top to bottom, RGBA 8 bits, not premultiplied
  std::uint32_t width = 0, height = 0;
};

struct AppContext {
  BuiltinConfig config;
  std::unique_ptr<PackagedAssets> assets;
  std::optional<Icon> default_window_icon;
  std::optional<Icon> dock_icon;
  PackageIdentity package;
  bool isolation_layer = false;
  acl::AccessAuthority authority;
  std::optional<std::vector<std::string_view>> global_api_scripts;
};

// The framework's page API bundle, to put into AppContext::global_api_scripts
// when the configuration switches the global page API on.
std::string_view page_api_script();

}  // namespace fw
