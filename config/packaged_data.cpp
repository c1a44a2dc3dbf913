// The constant data the build generated, presented as framework values.
#include "config/context.hpp"
#include "config/generated_data.hpp"

namespace vorlu::config {

fw::PackagedAssets packaged_assets() {
  // No content security policy is configured, so no hash lists.
  return fw::PackagedAssets{generated::asset_entries(), {}, {}};
}

fw::Icon default_window_icon() {
  return fw::Icon{generated::window_icon_rgba(), generated::kWindowIconSize,
                  generated::kWindowIconSize};
}

std::vector<std::string> bundle_icon_paths() {
  const std::string dir = VORLU_CONFIG_DESKTOP_ICON_DIR;
  std::vector<std::string> paths;
  for (std::string_view name : {"32x32.png", "128x128.png", "128x128@2x.png", "icon.png", "icon.ico"})
    paths.push_back(dir + "/" + std::string(name));
  return paths;
}

}  // namespace vorlu::config
