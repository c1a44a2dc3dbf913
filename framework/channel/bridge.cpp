// The message handler of the command channel. It is registered in the
// framework's own script world, where only the bridge script runs, and the
// bridge is injected into top documents only: no frame, of any origin, can
// post to it, whatever it has learned. Each message is then checked against
// the web view's current address before it is routed.
#include "framework/channel/bridge.hpp"

#include <jsc/jsc.h>

#include <algorithm>

#include "framework/app/app_state.hpp"
#include "framework/app/main_thread.hpp"
#include "framework/channel/bridge_script.hpp"
#include "framework/channel/message.hpp"
#include "framework/channel/reply_sink.hpp"
#include "framework/channel/router.hpp"
#include "framework/window/window_record.hpp"

namespace fw::channel {
namespace {

// Callback data of one signal connection. The pointers are weak so that a connected handler does
// not keep the application state or the window record alive; both callbacks lock them first and
// cope with either being gone.
struct Link {
  std::weak_ptr<detail::AppState> app;
  std::weak_ptr<detail::WindowRecord> record;
};

// GLib runs this when the closure is destroyed, so a Link lives exactly as long as its connection.
void release_link(gpointer data, GClosure*) { delete static_cast<Link*>(data); }

// The engine's reply object with the context its value is made in. Released
// on the GTK thread only; if the loop is gone it is left alone.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
  // Takes its own references, because the reply may be sent long after on_message has returned.
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), js(JSC_CONTEXT(g_object_ref(c))) {}
  // A copy would release the same two references twice; sharing goes through shared_ptr instead.
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    if (!main_thread::is_main_thread()) return;
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  }
  void send(const std::string& envelope) {
    auto v = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(js, envelope.c_str()));
    webkit_script_message_reply_return_value(reply, v.get());
  }
};

std::string envelope_of(detail::ReplyOutcome& outcome) {
  if (auto* err = std::get_if<detail::ReplyError>(&outcome)) return encode_err(err->text);
  return encode_ok(std::get<nlohmann::json>(outcome));
}

// Ties a command's answer to the engine's reply object. The sink may be settled on any thread, so
// the lambda only encodes the outcome there and posts the envelope to the GTK thread, where the
// reply is sent.
std::shared_ptr<detail::ReplySink> sink_for(std::string command, WebKitScriptMessageReply* reply,
                                            JSCContext* js) {
  auto pending = std::make_shared<PendingReply>(reply, js);
  return std::make_shared<detail::ReplySink>(
      std::move(command), [pending](detail::ReplyOutcome outcome) mutable {
        // Encoding comes before the post, so only a finished string and the moved pointer cross
        // threads. Moving `pending` lets the posted task hold the last reference and release it on
        // the GTK thread.
        std::string envelope = envelope_of(outcome);
        (void)main_thread::post([pending = std::move(pending), envelope = std::move(envelope)] {
          pending->send(envelope);
        });
      });
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* link = static_cast<Link*>(data);
  auto app = link->app.lock();
  auto record = link->record.lock();
  JSCContext* js = jsc_value_get_context(value);
  // A closed window or a non-string value still gets an answer; without one the promise in the
  // bridge script would stay pending.
  if (!app || !record || !record->webview || !jsc_value_is_string(value)) {
    PendingReply(reply, js).send(encode_err(kBadMessageText));
    return TRUE;
  }
  GCharPtr raw(jsc_value_to_string(value));
  // The bridge sends key, document nonce, address and request, separated by newlines. The channel
  // key goes along for decoding. A failed string conversion yields null and is decoded as an empty
  // message.
  auto message = decode_message(raw.get() ? raw.get() : "", app->channel_key);
  if (!message) {
    PendingReply(reply, js).send(encode_err(message.error()));
    return TRUE;
  }
  // The sink copies the command name before the next line moves the message away, so these two
  // steps cannot be swapped.
  auto sink = sink_for(message->command, reply, js);
  route(*app, record, std::move(*message), sink);
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Only a commit replaces the document. A load that merely starts leaves the current page and its
  // listeners in place.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* link = static_cast<Link*>(data);
  auto app = link->app.lock();
  auto record = link->record.lock();
  if (app && record) forget_webview(*app, record->label);
}

// A null `world` selects the page's own script world. Injection at document start puts the script
// ahead of the page's scripts, and the null lists mean no address filter.
void add_script(WebKitUserContentManager* content, const std::string& source, const char* world) {
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  // The content manager holds its own reference after the add, so the local one is dropped here.
  webkit_user_script_unref(script);
}

}  // namespace

void attach(WebKitUserContentManager* content, detail::AppState& app,
            const std::shared_ptr<detail::WindowRecord>& record,
            const std::vector<std::string>& init_scripts) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, kWorldName);
  std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
  // The signal detail, "::fwchannel", limits on_message to messages of this handler name. The
  // closure owns the new Link.
  g_signal_connect_data(content, signal.c_str(), G_CALLBACK(on_message), new Link{app.self, record},
                        release_link, GConnectFlags(0));
  // Scripts run in the order added. The bridge goes first so that its request listener exists
  // before a page API script dispatches an event, which would otherwise be lost.
  add_script(content, bridge_script(app.channel_key), kWorldName);
  if (app.context.global_api_scripts) {
    for (std::string_view s : *app.context.global_api_scripts) add_script(content, std::string(s), nullptr);
  }
  for (const auto& s : init_scripts) add_script(content, s, nullptr);
}

void connect_load_tracking(WebKitWebView* webview, detail::AppState& app,
                           const std::shared_ptr<detail::WindowRecord>& record) {
  g_signal_connect_data(webview, "load-changed", G_CALLBACK(on_load_changed), new Link{app.self, record},
                        release_link, GConnectFlags(0));
}

// Matches by window label, the value "listen" stores as `webview`. The list is used without a
// lock, so call this on the GTK thread.
void forget_webview(detail::AppState& app, std::string_view webview) {
  std::erase_if(app.page_listeners, [&](const detail::PageListener& l) { return l.webview == webview; });
}

void deliver_event(WebKitWebView* webview, std::string_view doc, std::string_view text) {
  // Both strings travel as JSON literals, so quotes and line breaks in them cannot end the script
  // text. For doc "ab" and text {"ids":[1]} the call receives ["ab","{\"ids\":[1]}"].
  nlohmann::json args = nlohmann::json::array({std::string(doc), std::string(text)});
  // The guard skips documents without a bridge. The bridge then compares the nonce, so an event
  // for a document since replaced is dropped.
  std::string script = "window.__fwb&&window.__fwb.deliver.apply(null," +
                       args.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ")";
  webkit_web_view_evaluate_javascript(webview, script.c_str(), static_cast<gssize>(script.size()),
                                      kWorldName, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace fw::channel
