// The web-engine side of the permission policy and the WebRTC switch.
#include "src/main/permission_policy.hpp"

#include <webkit2/webkit2.h>

namespace vorlu::shell {
namespace {

PermissionKind kind_of(WebKitPermissionRequest* request) {
  const GType type = G_TYPE_FROM_INSTANCE(request);
  if (g_type_is_a(type, webkit_geolocation_permission_request_get_type())) return PermissionKind::Geolocation;
  if (g_type_is_a(type, webkit_user_media_permission_request_get_type())) return PermissionKind::UserMedia;
  return PermissionKind::Other;
}

void release_host(gpointer data, GClosure*) { delete static_cast<std::optional<std::string>*>(data); }

}  // namespace

void enable_webrtc(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  if (settings == nullptr) return;
  webkit_settings_set_enable_webrtc(settings, TRUE);
  webkit_settings_set_enable_media_stream(settings, TRUE);
}

void connect_permission_policy(std::optional<std::string> host, WebKitWebView* view) {
  auto* data = new std::optional<std::string>(std::move(host));
  g_signal_connect_data(view, "permission-request", G_CALLBACK(on_permission_request), data, release_host,
                        static_cast<GConnectFlags>(0));
}

int on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, void* host) {
  const auto& policy_host = *static_cast<const std::optional<std::string>*>(host);
  const char* uri = webkit_web_view_get_uri(view);
  if (decide_permission(policy_host, uri, kind_of(request)) == PermissionVerdict::Allow) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

}  // namespace vorlu::shell
