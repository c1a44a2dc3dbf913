// Event emission and the native listeners of AppHandle.
#include "framework/channel/events.hpp"

#include <cstdio>
#include <map>

#include "framework/app/app_state.hpp"
#include "framework/app/main_thread.hpp"
#include "framework/channel/bridge.hpp"
#include "framework/channel/message.hpp"
#include "framework/window/window_record.hpp"

namespace fw::channel {
namespace {

// Compact, ASCII-only JSON. Invalid UTF-8 is replaced, where the default handler would throw.
std::string dump(const nlohmann::json& j) {
  return j.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// GTK thread.
void deliver(detail::AppState& app, const std::optional<std::string>& target, const std::string& event,
             const nlohmann::json& payload, const std::string& payload_text) {
  // The functions are copied under the lock and called after it is released, so a listener may
  // itself call listen or unlisten. One removed meanwhile still hears this event.
  std::vector<EventListener> natives;
  {
    std::lock_guard lock(app.native_mutex);
    for (auto& l : app.native_listeners)
      if (l.event == event) natives.push_back(l.fn);
  }
  for (auto& fn : natives) {
    // A failing listener must not keep the others, or the pages, from hearing it.
    try {
      fn(payload);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "event listener of %s failed: %s\n", event.c_str(), e.what());
    }
  }

  // Groups the ids by window label and document nonce, so each document gets one script call
  // however many of its listeners match.
  std::map<std::pair<std::string, std::string>, std::vector<std::uint64_t>> by_document;
  for (auto& l : app.page_listeners) {
    // The target narrows the pages only; native listeners have already been called.
    if (l.event != event || (target && l.webview != *target)) continue;
    by_document[{l.webview, l.doc}].push_back(l.id);
  }
  if (by_document.empty()) return;
  // The payload text is pasted in as written, so it must be valid JSON. Event "tick" with payload
  // 5 and ids 1 and 2 becomes {"event":"tick","payload":5,"ids":[1,2]}.
  std::string prefix = "{\"event\":" + dump(event) + ",\"payload\":" + payload_text + ",\"ids\":";
  for (auto& [where, ids] : by_document) {
    // The shared pointer keeps the record alive after the lock is released, so the delivery runs
    // without windows_mutex held.
    std::shared_ptr<detail::WindowRecord> record;
    {
      std::lock_guard lock(app.windows_mutex);
      auto it = app.windows.find(where.first);
      if (it != app.windows.end()) record = it->second;
    }
    // The window may have closed since the page registered; its ids are then skipped.
    if (!record || !record->webview) continue;
    deliver_event(record->webview, where.second, prefix + dump(ids) + "}");
  }
}

}  // namespace

std::expected<void, std::string> emit_event(detail::AppState& app, const std::optional<std::string>& target,
                                            std::string_view event, const nlohmann::json& payload) {
  // Must stay first: both dumping and copying a JSON value walk its whole depth.
  if (nests_deeper_than(payload, kMaxNesting)) return std::unexpected(std::string(kTooDeepPayloadText));
  return emit_event_text(app, target, event, payload, dump(payload));
}

std::expected<void, std::string> emit_event_text(detail::AppState& app, const std::optional<std::string>& target,
                                                 std::string_view event, nlohmann::json payload,
                                                 std::string payload_text) {
  // Checked here so that pages and native callers obey the same naming rule.
  if (!valid_event_name(event)) return std::unexpected(invalid_event_name_text(event));
  // The task holds a strong reference, so the state outlives the wait in the queue. The name is
  // copied for the same reason, as a string_view might dangle by then.
  auto state = app.self.lock();
  if (!state) return std::unexpected(std::string(main_thread::kUndeliverableText));
  auto posted = main_thread::post([state, target, name = std::string(event), payload = std::move(payload),
                                   text = std::move(payload_text)] { deliver(*state, target, name, payload, text); });
  if (!posted) return std::unexpected(std::string(main_thread::kUndeliverableText));
  return {};
}

}  // namespace fw::channel

namespace fw {

std::expected<void, std::string> AppHandle::emit(std::string_view event, const nlohmann::json& payload) const {
  return channel::emit_event(*state_, std::nullopt, event, payload);
}

std::expected<void, std::string> AppHandle::emit_ordered(std::string_view event,
                                                        const nlohmann::ordered_json& payload) const {
  // Pages get this text with its key order, while native listeners get a value parsed from it,
  // whose keys are sorted: {"b":1,"a":2} reaches them as a, then b.
  std::string text = payload.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  return channel::emit_event_text(*state_, std::nullopt, event, nlohmann::json::parse(text), text);
}

std::uint64_t AppHandle::listen(std::string event, EventListener listener) const {
  // The counter is atomic, so the id is unique without holding the lock. It is unrelated to the
  // ids that pages choose.
  std::uint64_t id = state_->next_listener_id.fetch_add(1);
  std::lock_guard lock(state_->native_mutex);
  state_->native_listeners.push_back({id, std::move(event), std::move(listener)});
  return id;
}

void AppHandle::unlisten(std::uint64_t id) const {
  std::lock_guard lock(state_->native_mutex);
  // An unknown id removes nothing, so a second call with the same id is harmless.
  std::erase_if(state_->native_listeners, [id](const detail::NativeListener& l) { return l.id == id; });
}

}  // namespace fw
