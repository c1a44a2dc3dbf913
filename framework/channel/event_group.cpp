// The "event" core group: listen, unlisten, emit and emit_to from pages.
#include "framework/channel/event_group.hpp"


#include "framework/app/app_state.hpp"
#include "framework/channel/events.hpp"
#include "framework/window/window_record.hpp"

namespace fw::channel {
namespace {

using Err = detail::ReplyError;

// For key "handler" of "listen" this gives: invalid args `handler` for command `listen`: expected
// a non-negative integer.
std::string bad_arg(std::string_view key, std::string_view command, std::string_view expected) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: expected " +
         std::string(expected);
}

std::expected<std::string, std::string> text_arg(const PageMessage& m, std::string_view command,
                                                 const char* key) {
  auto it = m.args.find(key);
  // An absent key and a value of another type give the same error. Arguments that are not an
  // object also end here, since find then returns end().
  if (it == m.args.end() || !it->is_string())
    return std::unexpected(bad_arg(key, command, "a string"));
  return it->get<std::string>();
}

std::expected<std::uint64_t, std::string> id_arg(const PageMessage& m, std::string_view command,
                                                 const char* key) {
  auto it = m.args.find(key);
  // The JSON parser stores non-negative integers as unsigned, so 7 passes while -7 and 7.0 are
  // refused.
  if (it == m.args.end() || !it->is_number_unsigned())
    return std::unexpected(
        bad_arg(key, command, "a non-negative integer"));
  return it->get<std::uint64_t>();
}

std::expected<std::string, std::string> event_arg(const PageMessage& m, std::string_view command) {
  auto name = text_arg(m, command, "event");
  // The name is checked only once it is known to be a string; a type error passes through
  // unchanged.
  if (name && !valid_event_name(*name)) return std::unexpected(invalid_event_name_text(*name));
  return name;
}

// Borrowed, not copied: emit_event refuses a payload nested too deeply before
// anything copies it.
const nlohmann::json& payload_arg(const PageMessage& m) {
  // Static, so the returned reference stays valid when the page sent no payload; such an event
  // carries null.
  static const nlohmann::json none(nullptr);
  auto it = m.args.find("payload");
  return it == m.args.end() ? none : *it;
}

}  // namespace

void handle_event_command(detail::AppState& app, detail::WindowRecord& record, const PageMessage& message,
                          std::string_view command, detail::ReplySink& sink) {
  if (command == "listen") {
    auto event = event_arg(message, command);
    if (!event) return (void)sink.settle(Err{event.error()});
    auto id = id_arg(message, command, "handler");
    if (!id) return (void)sink.settle(Err{id.error()});
    // The id is chosen by the page and kept with its window label and document nonce, so equal ids
    // in different documents do not clash. A repeated registration adds another entry.
    app.page_listeners.push_back({record.label, message.doc, *event, *id});
    sink.settle(nlohmann::json(*id));
  } else if (command == "unlisten") {
    auto event = event_arg(message, command);
    if (!event) return (void)sink.settle(Err{event.error()});
    auto id = id_arg(message, command, "eventId");
    if (!id) return (void)sink.settle(Err{id.error()});
    // All four fields must match, which keeps a document from removing another's listeners.
    // Repeated entries go together, and finding none still answers null.
    std::erase_if(app.page_listeners, [&](const detail::PageListener& l) {
      return l.webview == record.label && l.doc == message.doc && l.id == *id && l.event == *event;
    });
    sink.settle(nlohmann::json(nullptr));
  } else if (command == "emit" || command == "emit_to") {
    auto event = event_arg(message, command);
    if (!event) return (void)sink.settle(Err{event.error()});
    // Left empty for "emit", which addresses the pages of all windows; "emit_to" must name a
    // window label.
    std::optional<std::string> target;
    if (command == "emit_to") {
      auto t = text_arg(message, command, "target");
      if (!t) return (void)sink.settle(Err{t.error()});
      target = std::move(*t);
    }
    // Success means the event was accepted for delivery, not that some page listens or that the
    // target window exists.
    auto sent = emit_event(app, target, *event, payload_arg(message));
    if (!sent) return (void)sink.settle(Err{sent.error()});
    sink.settle(nlohmann::json(nullptr));
  } else {
    // Names the command as the page sent it, not the part passed in `command`.
    sink.settle(Err{not_found_text(message.command)});
  }
}

}  // namespace fw::channel
