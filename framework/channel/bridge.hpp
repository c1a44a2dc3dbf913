// The native side of the command channel on one web view: the message
// handler in the framework's script world, the scripts every top document
// gets, and event delivery to the pages that listen.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fw::detail {
struct AppState;
struct WindowRecord;
}  // namespace fw::detail

namespace fw::channel {

// Registers the handler and adds, for the top frame only: the bridge (in the
// framework's world), the page API scripts of the context, then `init_scripts`.
void attach(WebKitUserContentManager* content, detail::AppState& app,
            const std::shared_ptr<detail::WindowRecord>& record,
            const std::vector<std::string>& init_scripts);

// Page listeners of the web view go whenever it commits a new document.
void connect_load_tracking(WebKitWebView* webview, detail::AppState& app,
                           const std::shared_ptr<detail::WindowRecord>& record);

// The web view's document changed or the web view is gone: its page listeners go.
void forget_webview(detail::AppState& app, std::string_view webview);

// Hands `text` to the page API of the document `doc` in `webview` (GTK thread).
void deliver_event(WebKitWebView* webview, std::string_view doc, std::string_view text);

}  // namespace fw::channel
