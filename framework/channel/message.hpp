// The wire form of the command channel between the bridge script and the
// native side, and the pure rules applied to each message: decoding, the
// caller's origin, the split of "plugin:" keys and the reply envelope.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/channel/acl.hpp"

namespace fw::channel {

inline constexpr std::string_view kBadMessageText = "invalid command message";
inline constexpr std::string_view kNotFoundFormat = "Command {} not found";

// Deepest nesting of arrays and objects the framework itself copies or writes
// out. The JSON library does both recursively, so a page could otherwise
// overflow the native stack with a value a few megabytes long.
inline constexpr std::size_t kMaxNesting = 128;
inline constexpr std::string_view kTooDeepPayloadText = "the event payload is nested too deeply";
inline constexpr std::string_view kTooDeepReplyText = "the reply is nested too deeply";

// One message as the bridge sends it: "KEY\nDOC\nURL\nPAYLOAD", PAYLOAD being
// the page's JSON {"cmd": text, "args": object}.
struct PageMessage {
  std::string doc;        // nonce of the sending document
  std::string doc_url;    // the sending document's own address
  std::string command;
  nlohmann::json args;    // always an object
};

// Fails (without saying why to the page) when the key does not match or the
// form is wrong.
std::expected<PageMessage, std::string> decode_message(std::string_view raw, std::string_view key);

// Local for a scheme served by the framework, else Remote with the address.
acl::CallerOrigin classify_origin(std::string_view address,
                                  const std::set<std::string, std::less<>>& custom_schemes);

// Whether the sending document is the one the web view shows now (same scheme,
// host and port); a message of a document that is being replaced fails.
bool same_document_origin(std::string_view doc_url, std::string_view view_url);

struct PluginKey {
  std::string_view group;
  std::string_view command;
};
// "plugin:GROUP|COMMAND"; nullopt for any other key.
std::optional<PluginKey> split_plugin_key(std::string_view key);

std::string not_found_text(std::string_view command);

// Reply envelopes read by the bridge: {"ok": value} or {"err": text}. A value
// nested deeper than kMaxNesting is not written out: the reply is an error.
std::string encode_ok(const nlohmann::json& value);
std::string encode_err(std::string_view text);

// Whether `value` has arrays or objects nested more than `limit` levels deep
// ("[]" is one level). Walks without recursion, so any depth is safe to test.
bool nests_deeper_than(const nlohmann::json& value, std::size_t limit);

// Letters, digits, '-', '/', ':' and '_'; not empty.
bool valid_event_name(std::string_view name);
std::string invalid_event_name_text(std::string_view name);

}  // namespace fw::channel
