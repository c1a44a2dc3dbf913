// The core "app" group: what the application is (name, version, identifier,
// how it was packaged) and application-wide requests.
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "framework/app/main_thread.hpp"
#include "framework/core/group_handlers.hpp"
#include "framework/core/groups.hpp"
#include "framework/core/image.hpp"

namespace fw::core::detail {

namespace {

// The framework's own version.
constexpr const char* kFrameworkVersion = "1.0.0";
constexpr const char* kNoDataStores = "separate data stores are not supported on this system";
constexpr const char* kNoDock = "a dock is not supported on this system";
constexpr const char* kBadTheme = "the theme must be \"light\", \"dark\" or null";

// Joins the parts with a different mark before the first entry of each list: 1.2.3 with
// pre-release {"rc", "1"} and build {"5"} gives "1.2.3-rc.1+5". Empty lists add nothing.
std::string version_text(const SemVer& v) {
  std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                    std::to_string(v.patch);
  for (std::size_t i = 0; i < v.pre_release.size(); ++i)
    out += (i == 0 ? "-" : ".") + v.pre_release[i];
  for (std::size_t i = 0; i < v.build.size(); ++i) out += (i == 0 ? "+" : ".") + v.build[i];
  return out;
}

// How this copy of the program was installed, as far as it can tell.
nlohmann::json bundle_type() {
  // The environment is asked first, so it wins over the path test below; a variable that is set
  // but empty counts as unset.
  if (const char* appimage = std::getenv("APPIMAGE"); appimage != nullptr && *appimage != '\0')
    return "appimage";
  std::error_code ec;
  // The error_code overload reports failure in `ec` instead of throwing; the page then gets null,
  // as it does for a path outside both directories.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (!ec && (exe.starts_with("/usr/bin/") || exe.starts_with("/usr/lib/"))) return "deb";
  return nullptr;
}

// Applies one WindowHandle method to the windows in turn and stops at the first failure, whose
// error becomes the reply. Windows handled before it keep their new state. With no windows at all
// the call resolves with null.
void for_each_window(Invoke& invoke, std::expected<void, std::string> (WindowHandle::*op)() const) {
  for (const auto& w : invoke.app().windows()) {
    if (auto r = (w.*op)(); !r) return invoke.reject(std::move(r.error()));
  }
  invoke.resolve(nullptr);
}

void set_app_theme(Invoke& invoke) {
  auto theme = invoke.optional_string("theme");
  if (!theme) return invoke.reject(theme.error());
  // Two layers are unwrapped here: the outer one failed if the argument was malformed, the inner
  // one is empty when no theme was given. An empty theme passes and leaves `dark` false, the same
  // setting as "light".
  if (theme->has_value() && **theme != "light" && **theme != "dark") return invoke.reject(kBadTheme);
  bool dark = theme->has_value() && **theme == "dark";
  // The GTK settings are changed inside main_thread::call because GTK is not thread-safe. `done`
  // tells whether the closure could be delivered, not whether settings existed: without a default
  // settings object nothing changes and the call still resolves.
  auto done = main_thread::call([dark] {
    if (GtkSettings* settings = gtk_settings_get_default())
      g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
  });
  if (!done) return invoke.reject(main_thread::kUndeliverableText);
  invoke.resolve(nullptr);
}

void default_window_icon(Invoke& invoke) {
  const auto& icon = invoke.app().context().default_window_icon;
  if (!icon) return invoke.resolve(nullptr);
  // The icon belongs to the application context and is reached through a const reference, so its
  // pixels are copied before being moved into the new image.
  std::vector<std::uint8_t> rgba(icon->rgba.begin(), icon->rgba.end());
  auto made = image::from_rgba(std::move(rgba), icon->width, icon->height);
  if (!made) return invoke.reject(std::move(made.error()));
  // The image is stored under the calling webview's label, and the page receives the resulting
  // number instead of the pixels.
  auto rid = image::table().add(invoke.webview_label(), std::move(*made));
  reply(invoke, rid, [](std::uint64_t id) { return nlohmann::json(id); });
}

}  // namespace

bool dispatch_app(std::string_view command, Invoke& invoke) {
  auto context = [&invoke]() -> const AppContext& { return invoke.app().context(); };
  if (command == "version") {
    invoke.resolve(version_text(context().package.version));
  } else if (command == "name") {
    invoke.resolve(context().package.name);
  } else if (command == kFrameworkVersionCommand) {
    invoke.resolve(kFrameworkVersion);
  } else if (command == "identifier") {
    invoke.resolve(context().config.identifier);
  } else if (command == "bundle_type") {
    invoke.resolve(bundle_type());
  } else if (command == "supports_multiple_windows") {
    invoke.resolve(true);
  } else if (command == "register_listener") {
    // Application-wide events (the app resumed, reopened, ...) do not arise on
    // this system; the registration is accepted so that pages work unchanged.
    auto event = invoke.required_string("event");
    // reject returns void, so the comma operator lets one statement reply and return true. True
    // means the command was recognised, even though it failed; false would make the router try a
    // not-found reply.
    if (!event) return invoke.reject(event.error()), true;
    auto handler = invoke.required_u64("handler");
    if (!handler) return invoke.reject(handler.error()), true;
    invoke.resolve(nullptr);
  } else if (command == "remove_listener") {
    auto event = invoke.required_string("event");
    if (!event) return invoke.reject(event.error()), true;
    auto id = invoke.required_u64("id");
    if (!id) return invoke.reject(id.error()), true;
    invoke.resolve(nullptr);
  } else if (command == "show") {
    for_each_window(invoke, &WindowHandle::show);
  } else if (command == "hide") {
    for_each_window(invoke, &WindowHandle::hide);
  } else if (command == "default_window_icon") {
    default_window_icon(invoke);
  } else if (command == "fetch_data_store_identifiers") {
    invoke.resolve(nlohmann::json::array());
  } else if (command == "remove_data_store") {
    invoke.reject(kNoDataStores);
  } else if (command == "set_app_theme") {
    set_app_theme(invoke);
  } else if (command == "set_dock_visibility") {
    invoke.reject(kNoDock);
  } else {
    // Nothing has been replied at this point, which leaves the router free to send its not-found
    // text.
    return false;
  }
  return true;
}

}  // namespace fw::core::detail
