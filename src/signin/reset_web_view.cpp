// Clearing first, loading in the clearing's completion callback.
#include "src/signin/reset_web_view.hpp"

#include <webkit2/webkit2.h>

#include <memory>

namespace vorlu::shell {
namespace {

// What the completion callback needs; a weak reference, as the view may be
// gone by the time the engine has finished.
struct PendingLoad {
  GWeakRef view;
  std::optional<std::string> uri;
  explicit PendingLoad(WebKitWebView* v, std::optional<std::string> u) : uri(std::move(u)) {
    g_weak_ref_init(&view, v);
  }
  ~PendingLoad() { g_weak_ref_clear(&view); }
  PendingLoad(const PendingLoad&) = delete;
  PendingLoad& operator=(const PendingLoad&) = delete;
};

struct ErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
struct ObjectDeleter {
  void operator()(gpointer p) const { g_object_unref(p); }
};

void on_cleared(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingLoad> pending(static_cast<PendingLoad*>(data));
  GError* raw = nullptr;
  // A failed clearing is ignored: the address is loaded all the same.
  (void)webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &raw);
  std::unique_ptr<GError, ErrorDeleter> error(raw);
  if (!pending->uri) return;
  std::unique_ptr<void, ObjectDeleter> view(g_weak_ref_get(&pending->view));
  if (!view) return;
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view.get()), pending->uri->c_str());
}

}  // namespace

std::expected<void, std::string> clear_data_then_load(const fw::WindowHandle& window,
                                                      std::optional<fw::url::Url> target) {
  std::optional<std::string> uri;
  if (target) uri = target->href();
  return window.with_webview([uri = std::move(uri)](WebKitWebView* view) mutable {
    WebKitWebsiteDataManager* manager = webkit_web_view_get_website_data_manager(view);
    auto* pending = new PendingLoad(view, std::move(uri));
    webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, on_cleared, pending);
  });
}

}  // namespace vorlu::shell
