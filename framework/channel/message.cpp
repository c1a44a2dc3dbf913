// Pure rules of the command channel (no GTK), reached by unit tests.
#include "framework/channel/message.hpp"


#include <utility>
#include <vector>

#include "framework/url/url.hpp"

namespace fw::channel {

// Turns one raw bridge message into a PageMessage and supplies the later steps of a call: judging
// the sender's address, splitting the command key and writing the reply text. Decoding peels three
// newline-ended fields off the front and parses what remains as JSON, testing the key before
// anything else is looked at. Failures come back as values, and every decoding failure carries the
// same text. The functions share no state, so a result depends on the arguments alone.
std::expected<PageMessage, std::string> decode_message(std::string_view raw, std::string_view key) {
  auto next_field = [&raw]() -> std::optional<std::string_view> {
    auto nl = raw.find('\n');
    if (nl == std::string_view::npos) return std::nullopt;
    auto field = raw.substr(0, nl);
    raw.remove_prefix(nl + 1);
    return field;
  };
  auto k = next_field();
  if (!k || key.empty() || *k != key) return std::unexpected(std::string(kBadMessageText));
  auto doc = next_field();
  auto doc_url = next_field();
  if (!doc || !doc_url || doc->empty()) return std::unexpected(std::string(kBadMessageText));
  // With exceptions turned off, a syntax error yields a discarded value, which has to be tested
  // before use. Newlines inside the JSON do no harm, because just the first three were used as
  // separators.
  auto payload = nlohmann::json::parse(raw, nullptr, false);
  if (payload.is_discarded() || !payload.is_object()) return std::unexpected(std::string(kBadMessageText));
  auto cmd = payload.find("cmd");
  if (cmd == payload.end() || !cmd->is_string()) return std::unexpected(std::string(kBadMessageText));
  PageMessage m;
  m.doc = std::string(*doc);
  m.doc_url = std::string(*doc_url);
  m.command = cmd->get<std::string>();
  auto args = payload.find("args");
  if (args == payload.end() || args->is_null()) {
    m.args = nlohmann::json::object();
  } else if (args->is_object()) {
    m.args = std::move(*args);
  } else {
    return std::unexpected(std::string(kBadMessageText));
  }
  return m;
}

acl::CallerOrigin classify_origin(std::string_view address,
                                  const std::set<std::string, std::less<>>& custom_schemes) {
  auto parsed = url::parse(address);
  // An address that does not parse counts as Remote with no URL, so a parse failure can never
  // grant Local.
  if (!parsed) return {acl::CallerOrigin::Kind::Remote, std::nullopt};
  if (custom_schemes.contains(parsed->scheme())) return {acl::CallerOrigin::Kind::Local, std::nullopt};
  return {acl::CallerOrigin::Kind::Remote, std::move(parsed)};
}

bool same_document_origin(std::string_view doc_url, std::string_view view_url) {
  auto a = url::parse(doc_url);
  auto b = url::parse(view_url);
  if (!a || !b) return false;
  return a->scheme() == b->scheme() && a->hostname() == b->hostname() && a->port() == b->port();
}

std::optional<PluginKey> split_plugin_key(std::string_view key) {
  constexpr std::string_view prefix = "plugin:";
  if (!key.starts_with(prefix)) return std::nullopt;
  auto rest = key.substr(prefix.size());
  auto bar = rest.find('|');
  // Both parts are views into `key` and must not outlive it. "plugin:app" gives group "app" with
  // an empty command; "plugin:a|b|c" splits at the first bar into "a" and "b|c".
  if (bar == std::string_view::npos) return PluginKey{rest, {}};
  return PluginKey{rest.substr(0, bar), rest.substr(bar + 1)};
}

std::string not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

namespace {
std::string dump(const nlohmann::json& j) {
  // Non-ASCII characters are escaped, and invalid UTF-8 is replaced, where the default error
  // handler would throw in the middle of a reply.
  return j.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}
}  // namespace

bool nests_deeper_than(const nlohmann::json& value, std::size_t limit) {
  if (!value.is_structured()) return false;
  if (limit == 0) return true;
  // One cursor per open level, so the walk never holds more than `limit` of them.
  using Cursor = std::pair<nlohmann::json::const_iterator, nlohmann::json::const_iterator>;
  std::vector<Cursor> path;
  path.emplace_back(value.cbegin(), value.cend());
  while (!path.empty()) {
    auto& top = path.back();
    if (top.first == top.second) {
      path.pop_back();
      continue;
    }
    const nlohmann::json& child = *top.first;
    // Advance before the push below: emplace_back may reallocate `path` and leave `top` dangling.
    ++top.first;
    if (!child.is_structured()) continue;
    // `path.size()` levels are open and this child would add one. With limit 1, "[]" passes, while
    // "[[]]" gets here with size 1 and returns true.
    if (path.size() >= limit) return true;
    path.emplace_back(child.cbegin(), child.cend());
  }
  return false;
}

std::string encode_ok(const nlohmann::json& value) {
  if (nests_deeper_than(value, kMaxNesting)) return encode_err(kTooDeepReplyText);
  std::string out = "{\"ok\":";
  out += dump(value);
  out += '}';
  return out;
}

std::string encode_err(std::string_view text) {
  std::string out = "{\"err\":";
  out += dump(nlohmann::json(std::string(text)));
  out += '}';
  return out;
}

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string invalid_event_name_text(std::string_view name) {
  return "invalid event name \"" + std::string(name) +
         "\": only letters, digits, '-', '/', ':' and '_' are allowed";
}

}  // namespace fw::channel
