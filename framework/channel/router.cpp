// Routing of page commands after the access test.
#include "framework/channel/router.hpp"

#include "framework/app/app_state.hpp"
#include "framework/channel/event_group.hpp"
#include "framework/core/core.hpp"
#include "framework/window/window_record.hpp"

namespace fw::channel {

void route(detail::AppState& app, const std::shared_ptr<detail::WindowRecord>& record, PageMessage message,
           const std::shared_ptr<detail::ReplySink>& sink) {
  const char* uri = webkit_web_view_get_uri(record->webview);
  std::string view_url = uri ? uri : "";
  // A message of a document that is no longer the one shown would otherwise be
  // judged by its successor's origin.
  if (!same_document_origin(message.doc_url, view_url)) {
    sink->settle(detail::ReplyError{acl::refusal_text(message.command)});
    return;
  }
  auto origin = classify_origin(view_url, app.custom_schemes);
  if (auto refusal = acl::check_access(app.context.authority, message.command, record->label, record->label,
                                       origin)) {
    sink->settle(detail::ReplyError{std::move(*refusal)});
    return;
  }
  AppHandle handle(app.self.lock());
  if (auto plugin = split_plugin_key(message.command)) {
    std::string group(plugin->group), command(plugin->command);
    if (group == kEventGroup) {
      handle_event_command(app, *record, message, command, *sink);
      return;
    }
    Invoke invoke(message.command, std::move(message.args), WindowHandle(record), record->label, handle,
                  ReplyChannel(sink), origin);
    bool taken = false;
    try {
      taken = core::dispatch(group, command, invoke);
    } catch (const std::exception& e) {
      invoke.reject(e.what());
      return;
    }
    if (!taken) invoke.reject(not_found_text(invoke.command()));
    return;
  }
  bool taken = false;
  if (app.handler) {
    try {
      taken = app.handler(Invoke(message.command, std::move(message.args), WindowHandle(record),
                                 record->label, handle, ReplyChannel(sink), origin));
    } catch (const std::exception& e) {
      sink->settle(detail::ReplyError{std::string(e.what())});
      return;
    } catch (...) {
      sink->settle(detail::ReplyError{detail::unanswered_text(message.command)});
      return;
    }
  }
  // The handler may have dropped the invoke: the sink is still held here, so
  // the not-found reply comes first.
  if (!taken) sink->settle(detail::ReplyError{not_found_text(message.command)});
}

}  // namespace fw::channel
