// The app-asset scheme that serves the packaged pages of the context.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/app/context.hpp"

namespace fw::assets {

// Packaged pages are served as kScheme://localhost/<path>.
inline constexpr std::string_view kScheme = "fwapp";
inline constexpr std::string_view kHost = "localhost";

// The address of a packaged page, for example page_uri("index.html").
std::string page_uri(std::string_view page);

struct Served {
  std::string body;
  std::string mime_type;
};

// The decompressed asset at `path` ("/index.html"), or nullopt when there is none.
std::optional<Served> serve(const PackagedAssets& assets, std::string_view path);

}  // namespace fw::assets
