// The built-in configuration of the kb desktop shell and the application
// context handed to the framework: names, identifier, version, icons, the
// packaged placeholder page, the access authority and the global page API.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/app/context.hpp"

namespace vorlu::config {

inline constexpr std::string_view kProductName = "Vorlu-kb";
inline constexpr std::string_view kVersion = "1.1.0";
inline constexpr std::string_view kIdentifier = "io.vorlu.desktop.kb";
inline constexpr std::string_view kFrontendDist = "../dist-stub";
inline constexpr std::string_view kAuthors = "Vorlu";
inline constexpr std::string_view kDescription = "Vorlu desktop standalone \u2014 kb";
inline constexpr std::string_view kPackageName = "vorlu_kb";

// The packaged pages (one: "/index.html"), Brotli-compressed constant data.
fw::PackagedAssets packaged_assets();

// The 32 x 32 application icon, borrowed from constant data.
fw::Icon default_window_icon();

// Full paths of the bundle icons on the build machine, in bundle order.
std::vector<std::string> bundle_icon_paths();

fw::BuiltinConfig builtin_config();

// Builds the whole context around `assets`. A built-in constant that does not
// parse or compile is a fatal error; nothing else can fail.
fw::AppContext generate_context(fw::PackagedAssets assets);

}  // namespace vorlu::config
