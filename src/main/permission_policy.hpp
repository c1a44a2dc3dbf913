// The main web view's permission policy: geolocation and camera/microphone
// requests are allowed while the view shows a page on the start address's
// host; everything else is denied and never left to the engine's default.
#pragma once

#include <optional>
#include <string>
#include <string_view>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitPermissionRequest WebKitPermissionRequest;

namespace vorlu::shell {

enum class PermissionKind { Geolocation, UserMedia, Other };
enum class PermissionVerdict { Allow, Deny };

// The host that the policy grants: start_url's serialised host, or nullopt
// when it does not parse or has none.
std::optional<std::string> permission_host_of(std::string_view start_url);

// The pure decision: `current_uri` is the web view's current address (null
// when it has none).
PermissionVerdict decide_permission(const std::optional<std::string>& policy_host, const char* current_uri,
                                    PermissionKind kind);

// WebRTC and media streams on in the view's settings.
void enable_webrtc(WebKitWebView* view);

// Connects on_permission_request to "permission-request"; the host lives as
// long as the connection.
void connect_permission_policy(std::optional<std::string> host, WebKitWebView* view);

// Always returns true: the request has been decided here.
int on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, void* host);

}  // namespace vorlu::shell
