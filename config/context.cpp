// Assembles the application context from the built-in values, the packaged
// assets handed in, the manifests and the capability table.
#include "config/context.hpp"

#include <memory>

#include "config/capability_table.hpp"
#include "config/fatal.hpp"
#include "config/manifests.hpp"

namespace vorlu::config {

fw::BuiltinConfig builtin_config() {
  fw::BuiltinConfig config;
  config.product_name = kProductName;
  config.version = kVersion;
  config.identifier = kIdentifier;
  config.frontend_dist = kFrontendDist;
  config.with_global_api = true;
  config.bundle_icons = bundle_icon_paths();
  // No windows, no content security policy, no plugins, no tray: the shell
  // makes its windows itself, and packaging keeps the framework's defaults.
  return config;
}

fw::AppContext generate_context(fw::PackagedAssets assets) {
  fw::AppContext context;
  context.config = builtin_config();
  context.assets = std::make_unique<fw::PackagedAssets>(std::move(assets));

  auto version = fw::SemVer::parse(kVersion);
  if (!version) fatal_error("version '" + std::string(kVersion) + "': " + version.error());
  context.package = fw::PackageIdentity{std::string(kProductName), std::move(*version), kAuthors,
                                        kDescription, kPackageName};

  auto authority = build_access_authority(build_manifests(), build_platform_hosts());
  if (!authority) fatal_error("capability table: " + authority.error());
  context.authority = std::move(*authority);

  context.default_window_icon = default_window_icon();
  context.dock_icon = std::nullopt;
  context.isolation_layer = false;
  if (context.config.with_global_api)
    context.global_api_scripts = std::vector<std::string_view>{fw::page_api_script()};
  return context;
}

}  // namespace vorlu::config
