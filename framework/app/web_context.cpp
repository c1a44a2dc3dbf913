// The web context shared by the application's web views: its website data
// store, named after the application's identifier, and the app-asset scheme
// that serves the packaged pages. Also the default window icon.
#include <gio/gio.h>

#include <string>

#include "framework/app/app_state.hpp"
#include "framework/assets/assets.hpp"

namespace fw::detail {
namespace {

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<AppState*>(data);
  const char* host_c = nullptr;
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  CPtr<GUri, g_uri_unref> parsed(uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr);
  if (parsed) host_c = g_uri_get_host(parsed.get());
  std::string host = host_c ? host_c : "";
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<assets::Served> served;
  if (host == assets::kHost && path && app->context.assets) served = assets::serve(*app->context.assets, path);
  if (!served) {
    GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no packaged asset %s", path ? path : ""));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  auto size = static_cast<gint64>(served->body.size());
  GBytesPtr bytes(g_bytes_new(served->body.data(), served->body.size()));
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  webkit_uri_scheme_request_finish(request, stream.get(), size, served->mime_type.c_str());
}

}  // namespace

WebKitWebContext* web_context(AppState& app) {
  if (app.web_context) return app.web_context.get();
  const std::string& id = app.context.config.identifier;
  WebKitWebContext* context = nullptr;
  if (!id.empty()) {
    GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr));
    GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr));
    auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", data_dir.get(), "base-cache-directory", cache_dir.get(), nullptr));
    context = webkit_web_context_new_with_website_data_manager(manager.get());
    // Cookies are kept in memory unless they are given a file: keep them with
    // the rest of the application's website data, so a restart keeps them.
    GCharPtr cookies(g_build_filename(data_dir.get(), "cookies.sqlite", nullptr));
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                                 cookies.get(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  } else {
    context = webkit_web_context_new();
  }
  app.web_context = GObjectPtr<WebKitWebContext>::adopt(context);
  std::string scheme(assets::kScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_asset, &app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  return context;
}

GdkPixbuf* default_icon(AppState& app) {
  if (app.default_icon) return app.default_icon.get();
  const auto& icon = app.context.default_window_icon;
  if (!icon || icon->width == 0 || icon->height == 0 ||
      icon->rgba.size() < static_cast<std::size_t>(icon->width) * icon->height * 4)
    return nullptr;
  GBytesPtr bytes(g_bytes_new(icon->rgba.data(), icon->rgba.size()));
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                static_cast<int>(icon->width),
                                                static_cast<int>(icon->height),
                                                static_cast<int>(icon->width * 4));
  app.default_icon = GObjectPtr<GdkPixbuf>::adopt(pixbuf);
  return pixbuf;
}

}  // namespace fw::detail
