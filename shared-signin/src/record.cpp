// The shared sign-in record: the validating constructor, the compact writer,
// and a strict reader of stored texts that other applications may have
// written (duplicate fields, number kinds and the array form all matter, so
// the reader follows the parser's events instead of building a document).
#include "shared-signin/src/record.hpp"

#include <limits>
#include <nlohmann/json.hpp>

#include "shared-signin/src/shared_dir.hpp"
#include "shared-signin/src/signin_config.hpp"

namespace vorlu::signin {
namespace {

using Json = nlohmann::json;

bool is_ascii_alnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

enum class Field : std::uint8_t { V, UserId, RefreshToken, UpdatedAt, Other };

// Follows the parser's events and fills the four fields of the top-level
// object or array; any breach of the rules stops the parse.
class RecordReader : public nlohmann::json_sax<Json> {
 public:
  bool complete() const {
    return !breach_ && have_[0] && have_[1] && have_[2] && v_ == 1 && is_valid_user_id(user_id_) &&
           is_valid_refresh_token(refresh_token_);
  }
  std::int64_t v() const { return v_; }
  const std::string& user_id() const { return user_id_; }
  const std::string& refresh_token() const { return refresh_token_; }
  std::int64_t updated_at() const { return updated_at_; }

  bool null() override { return scalar(Kind::Null, 0, nullptr); }
  bool boolean(bool) override { return scalar(Kind::Other, 0, nullptr); }
  bool number_integer(number_integer_t n) override { return scalar(Kind::Int, n, nullptr); }
  bool number_unsigned(number_unsigned_t n) override {
    if (n > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
      return scalar(Kind::Other, 0, nullptr);
    }
    return scalar(Kind::Int, static_cast<std::int64_t>(n), nullptr);
  }
  bool number_float(number_float_t, const string_t&) override {
    return scalar(Kind::Other, 0, nullptr);
  }
  bool string(string_t& s) override { return scalar(Kind::String, 0, &s); }
  bool binary(binary_t&) override { return fail(); }

  bool start_object(std::size_t) override { return open(Top::Object); }
  bool start_array(std::size_t) override { return open(Top::Array); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    if (depth_ != 1) return true;
    if (k == "v") {
      field_ = Field::V;
    } else if (k == "user_id") {
      field_ = Field::UserId;
    } else if (k == "refresh_token") {
      field_ = Field::RefreshToken;
    } else if (k == "updated_at") {
      field_ = Field::UpdatedAt;
    } else {
      field_ = Field::Other;
      return true;
    }
    auto i = static_cast<std::size_t>(field_);
    if (have_[i]) return fail();  // one of the four given twice
    have_[i] = true;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return fail();
  }

 private:
  enum class Kind : std::uint8_t { Null, Int, String, Other };
  enum class Top : std::uint8_t { None, Object, Array };

  bool fail() {
    breach_ = true;
    return false;
  }

  // The field that a value at depth 1 fills; for arrays, by position.
  bool next_field() {
    if (top_ == Top::Object) return true;  // key() chose it
    if (index_ >= 4) return false;
    field_ = static_cast<Field>(index_);
    have_[index_] = true;
    ++index_;
    return true;
  }

  bool scalar(Kind kind, std::int64_t n, string_t* s) {
    if (depth_ == 0) return fail();  // a bare scalar is no record
    if (depth_ > 1) return true;     // inside a skipped member
    if (!next_field()) return fail();
    switch (field_) {
      case Field::V:
        if (kind != Kind::Int || n < 0 || n > 255) return fail();
        v_ = n;
        return true;
      case Field::UserId:
        if (kind != Kind::String) return fail();
        user_id_ = std::move(*s);
        return true;
      case Field::RefreshToken:
        if (kind != Kind::String) return fail();
        refresh_token_ = std::move(*s);
        return true;
      case Field::UpdatedAt:
        if (kind != Kind::Int) return fail();
        updated_at_ = n;
        return true;
      case Field::Other:
        return true;
    }
    return fail();
  }

  bool open(Top kind) {
    if (depth_ == 0) {
      top_ = kind;
    } else if (depth_ == 1) {
      if (!next_field()) return fail();
      if (field_ != Field::Other) return fail();  // a field must be a plain value
    }
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    if (depth_ == 0 && top_ == Top::Array && index_ < 3) return fail();
    return true;
  }

  Top top_ = Top::None;
  int depth_ = 0;
  std::size_t index_ = 0;
  Field field_ = Field::Other;
  bool have_[4] = {false, false, false, false};
  bool breach_ = false;
  std::int64_t v_ = -1;
  std::string user_id_;
  std::string refresh_token_;
  std::int64_t updated_at_ = 0;
};

}  // namespace

bool is_token_charset(std::string_view text) {
  for (char c : text) {
    if (is_ascii_alnum(c)) continue;
    switch (c) {
      case '+':
      case '-':
      case '.':
      case '/':
      case '=':
      case '_':
      case '~':
        continue;
      default:
        return false;
    }
  }
  return true;
}

bool is_valid_user_id(std::string_view text) {
  if (text.empty() || text.size() > kUserIdMax) return false;
  for (char c : text) {
    if (!is_ascii_alnum(c) && c != '_' && c != '-') return false;
  }
  return true;
}

bool is_valid_refresh_token(std::string_view text) {
  return text.size() >= kRefreshTokenMin && text.size() <= kRefreshTokenMax &&
         is_token_charset(text);
}

std::optional<SharedRecord> SharedRecord::create(std::string_view user_id,
                                                 std::string_view refresh_token) {
  if (!is_valid_user_id(user_id) || !is_valid_refresh_token(refresh_token)) return std::nullopt;
  return SharedRecord(user_id, refresh_token, now_ms());
}

std::string SharedRecord::to_json() const {
  // The texts passed the rules, so none of their bytes needs escaping.
  std::string out;
  out.reserve(128);
  out += R"({"v":)";
  out += std::to_string(v_);
  out += R"(,"user_id":")";
  out += user_id_;
  out += R"(","refresh_token":")";
  out += refresh_token_;
  out += R"(","updated_at":)";
  out += std::to_string(updated_at_);
  out += '}';
  return out;
}

std::optional<SharedRecord> parse_shared_record(std::string_view text) {
  // The parser would skip a byte-order mark and stop at a NUL byte as if the
  // input ended there; neither may stand in a JSON text.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  RecordReader reader;
  bool ok = Json::sax_parse(text.begin(), text.end(), &reader, Json::input_format_t::json,
                            /*strict=*/true, /*ignore_comments=*/false);
  if (!ok || !reader.complete()) return std::nullopt;
  return SharedRecord(reader.user_id(), reader.refresh_token(), reader.updated_at());
}

std::expected<std::optional<SharedRecord>, std::string> read_shared_record(const KeyringIds& ids) {
  auto entry = keyring_entry(ids);
  if (!entry) return std::unexpected(std::move(entry.error()));
  auto secret = entry->get_secret();
  if (!secret) return std::unexpected(std::move(secret.error()));
  if (!*secret) return std::optional<SharedRecord>{};
  return parse_shared_record(**secret);
}

std::expected<std::optional<SharedRecord>, std::string> read_shared_record(
    const SharedSigninConfig& config) {
  return read_shared_record(config.keyring);
}

}  // namespace vorlu::signin
